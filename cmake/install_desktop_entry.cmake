# Run when installing: writes the desktop entry with the installed program's full path in Exec,
# so that the menus start it whatever the prefix. Needs LUMO_ENTRY_IN, LUMO_APP_ID, LUMO_BINDIR
# and LUMO_DATADIR (relative to the prefix).
set(LUMO_EXEC "${CMAKE_INSTALL_PREFIX}/${LUMO_BINDIR}/lumo")
if(LUMO_EXEC MATCHES "[^-A-Za-z0-9/._+]")
  # Other characters: the path in double quotes with \ " ` $ escaped, then, for the entry's
  # string, every \ and % doubled.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${LUMO_EXEC}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" LUMO_EXEC "${quoted}")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${LUMO_DATADIR}/applications/${LUMO_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file(${LUMO_ENTRY_IN} ${entry} @ONLY NO_SOURCE_PERMISSIONS)
