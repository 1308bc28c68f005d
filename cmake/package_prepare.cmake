# Run by CPack on the files it is about to package (CPACK_PRE_BUILD_SCRIPTS), for the Debian
# package only: the programs are stripped as Debian strips them (dh_strip: the symbols, and the
# compiler's .comment and .note sections), and the package gets its changelog and what lintian
# is told about it.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${root}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_LUMO_STRIP} --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
endforeach()
configure_file(${CPACK_LUMO_CHANGELOG} ${root}/share/doc/lumo/changelog.Debian.gz COPYONLY NO_SOURCE_PERMISSIONS)
configure_file(${CPACK_LUMO_LINTIAN_OVERRIDES} ${root}/share/lintian/overrides/lumo COPYONLY NO_SOURCE_PERMISSIONS)
