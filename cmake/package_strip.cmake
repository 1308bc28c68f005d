# Run by CPack on the files it is about to package (CPACK_PRE_BUILD_SCRIPTS): the programs are
# stripped as Debian strips them (dh_strip): the symbols, and the compiler's .comment and .note
# sections.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_LUMO_STRIP} --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
endforeach()
