# Installing Lumo like any program (cmake --install), and its Debian package (cpack -G DEB).
#
#   bin/                          lumo, lumo-inspect, lumo-assets
#   share/lumo/data/              the default data set, as the build generates it
#   share/doc/lumo/               README.md with the pictures and documents it links to,
#                                 the fault table robustness.md, architecture.md, the
#                                 copyright file (and in the package the changelog)
#   share/man/man1/               the manual pages, compressed
#   share/applications/           the desktop entry          (LUMO_APP_ID.desktop)
#   share/icons/hicolor/*/apps/   the icon, drawn from the logo by lumo-assets
#   share/metainfo/               the AppStream metainfo     (LUMO_APP_ID.metainfo.xml)
#   share/xscreensaver/config/    XScreenSaver's settings of lumo as a screensaver (lumo.xml)

# The project's address and its reverse-DNS id: the package, the metainfo (its screenshots are
# the README's pictures there) and the copyright file take them from here.
set(LUMO_HOMEPAGE "https://github.com/lumo/lumo")
set(LUMO_APP_ID io.github.lumo.Lumo)
set(LUMO_PICTURES_URL "${LUMO_HOMEPAGE}/raw/main/docs")
set(LUMO_MAINTAINER "Lumo developers <maintainers@users.noreply.c-seed-1cd9cd83.example>"
  CACHE STRING "The Maintainer field of the Debian package")

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# lumo finds the installed data set from its own place, so that any prefix works.
file(RELATIVE_PATH LUMO_DATA_FROM_BIN
  /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/lumo/data)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/native/data_dir.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS LUMO_DATA_FROM_BIN="${LUMO_DATA_FROM_BIN}")

install(TARGETS lumo lumo-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lumo-assets)
  install(TARGETS lumo-assets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumo/data
    PATTERN .stamp EXCLUDE)
endif()
# The documents. The README links to its pictures, the fault table and the architecture under
# docs/; beside the installed README they are in the same folder, and the links say so.
set(LUMO_DOC_OUT ${CMAKE_BINARY_DIR}/doc)
file(GLOB LUMO_README_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
add_custom_command(OUTPUT ${LUMO_DOC_OUT}/README.md
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${LUMO_DOC_OUT}/README.md
    -P ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake
  COMMENT "The README as installed, its links beside it")
# The copyright file (Debian's machine-readable format), the MIT licence's terms from LICENSE.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LUMO_LICENCE)
string(FIND "${LUMO_LICENCE}" "Permission is hereby granted" LUMO_TERMS_AT)
string(SUBSTRING "${LUMO_LICENCE}" ${LUMO_TERMS_AT} -1 LUMO_LICENCE_TERMS)
string(STRIP "${LUMO_LICENCE_TERMS}" LUMO_LICENCE_TERMS)
string(REPLACE "\n\n" "\n.\n" LUMO_LICENCE_TERMS "${LUMO_LICENCE_TERMS}")
string(REPLACE "\n" "\n " LUMO_LICENCE_TERMS "${LUMO_LICENCE_TERMS}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${LUMO_DOC_OUT}/copyright @ONLY NO_SOURCE_PERMISSIONS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
# The package's changelog, compressed as Debian keeps it (added by cmake/package_prepare.cmake).
find_program(LUMO_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${LUMO_DOC_OUT}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${LUMO_DOC_OUT}/changelog.Debian
  COMMAND ${LUMO_GZIP} -9nf ${LUMO_DOC_OUT}/changelog.Debian
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(lumo-doc ALL DEPENDS ${LUMO_DOC_OUT}/README.md ${LUMO_DOC_OUT}/changelog.Debian.gz)
install(FILES ${LUMO_DOC_OUT}/README.md ${LUMO_DOC_OUT}/copyright ${LUMO_README_PICTURES} BENCHMARKS.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/robustness.md docs/architecture.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# On the desktop: the entry of the menus, the icon in the hicolor theme, the AppStream metainfo.
# The entry starts the installed program by its full path, so that any prefix works; the path
# is known when installing (cpack installs with DESTDIR below the same prefix).
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumo.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/desktop/${LUMO_APP_ID}.metainfo.xml @ONLY NO_SOURCE_PERMISSIONS)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${LUMO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(CODE "
  set(LUMO_ENTRY_IN \"${CMAKE_SOURCE_DIR}/packaging/lumo.desktop.in\")
  set(LUMO_APP_ID ${LUMO_APP_ID})
  set(LUMO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(LUMO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_desktop_entry.cmake\")")
# As a screensaver: XScreenSaver's settings program reads what lumo takes from this file, under
# the name of the program it runs (lumo.xml for lumo).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumo.xscreensaver.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config
  RENAME lumo.xml)
if(TARGET lumo-assets)
  set(LUMO_ICON_SIZES 16 24 32 48 64 128 256 512)
  set(LUMO_ICONS)
  foreach(size ${LUMO_ICON_SIZES})
    list(APPEND LUMO_ICONS ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${LUMO_APP_ID}.png)
  endforeach()
  add_custom_command(OUTPUT ${LUMO_ICONS}
    COMMAND lumo-assets --icons ${CMAKE_BINARY_DIR}/icons/hicolor ${LUMO_APP_ID}
    DEPENDS lumo-assets
    COMMENT "Drawing the icon from the logo")
  add_custom_target(lumo-icons ALL DEPENDS ${LUMO_ICONS})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# Manual pages, compressed as Debian keeps them (gzip -9n: the same bytes on every build).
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
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "Lumo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time show in the manner of 1990s PC demos")
set(CPACK_PACKAGE_DESCRIPTION
"Lumo is a real-time audio-visual show in the manner of 1990s PC demos:
title pictures, two textured 3D scenes, a bump-lit logo effect, a
greetings text and a 640x480 lens finale, played to an S3M music module,
on a small virtual PC of its own.

It shows the 320x200 picture in a window with sharp pixels and plays
the music through the host's audio output. It can also run headless on
a virtual clock, take scripted keys, write frame-exact screenshots and
record the show as a video (with ffmpeg).

A data set of its own is included, and an inspector for its pictures,
scenes and tracks.")
# Stripped programs, the changelog and lintian's overrides (one tag that only the Debian
# archive's uploads meet) are the package's own.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_prepare.cmake)
set(CPACK_LUMO_STRIP ${CMAKE_STRIP})
set(CPACK_LUMO_CHANGELOG ${LUMO_DOC_OUT}/changelog.Debian.gz)
set(CPACK_LUMO_LINTIAN_OVERRIDES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LUMO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed with DESTDIR under the real prefix, so that the desktop entry names /usr/bin/lumo.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
include(CPack)
