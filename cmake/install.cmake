# Installing Lumo like any program (cmake --install), and its Debian package (cpack -G DEB).
#
#   bin/                lumo, lumo-inspect, lumo-assets
#   share/lumo/data/    the default data set, as the build generates it
#   share/doc/lumo/     README.md and the fault table robustness.md
#   share/man/man1/     the manual pages, compressed

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# lumo finds the installed data set from its own place, so that any prefix works.
file(RELATIVE_PATH LUMO_DATA_FROM_BIN
  /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/lumo/data)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/data_dir.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS LUMO_DATA_FROM_BIN="${LUMO_DATA_FROM_BIN}")

install(TARGETS lumo lumo-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lumo-assets)
  install(TARGETS lumo-assets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumo/data
    PATTERN .stamp EXCLUDE)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/robustness.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# Manual pages, compressed as Debian keeps them (gzip -9n: the same bytes on every build).
find_program(LUMO_GZIP gzip REQUIRED)
set(LUMO_MAN_PAGES lumo lumo-inspect lumo-assets)
set(LUMO_MAN_OUTPUTS)
foreach(page ${LUMO_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${out}
    COMMAND ${LUMO_GZIP} -9nf ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND LUMO_MAN_OUTPUTS ${out}.gz)
endforeach()
add_custom_target(lumo-man ALL DEPENDS ${LUMO_MAN_OUTPUTS})
install(FILES ${LUMO_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: cpack -G DEB in the build folder writes lumo_VERSION-1_ARCH.deb.
set(LUMO_MAINTAINER "Lumo developers <maintainers@users.noreply.c-seed-1cd9cd83.example>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "Lumo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "native port of a 1990s PC real-time audio-visual show")
set(CPACK_PACKAGE_DESCRIPTION
"Lumo plays a timed show of title pictures, two textured 3D scenes, a
bump-lit logo effect, a greetings text and a 640x480 lens finale, to an
S3M music module, as a 1990s PC show did, on a small virtual PC of its
own.

It shows the 320x200 picture in a window with sharp pixels and plays
the music through the host's audio output. It can also run headless on
a virtual clock, take scripted keys, write frame-exact screenshots and
record the show as a video (with ffmpeg).

An original data set is included, and an inspector for its pictures,
scenes and tracks.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
