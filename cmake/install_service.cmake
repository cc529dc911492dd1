# Installs the systemd service with ExecStart= naming the
# program where this install puts it (the prefix as given at install time,
# without DESTDIR, which only stages).
if(IS_ABSOLUTE "${KUDOMATIC_BINDIR}")
  set(program "${KUDOMATIC_BINDIR}/kudomatic")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KUDOMATIC_BINDIR}/kudomatic")
endif()
if(IS_ABSOLUTE "${KUDOMATIC_UNIT_DIR}")
  set(installed "${KUDOMATIC_UNIT_DIR}/kudomatic@.service")
else()
  set(installed "${CMAKE_INSTALL_PREFIX}/${KUDOMATIC_UNIT_DIR}/kudomatic@.service")
endif()
set(service "$ENV{DESTDIR}${installed}")
file(READ "${KUDOMATIC_SERVICE_TEMPLATE}" unit)
string(REPLACE "@KUDOMATIC_PROGRAM@" "${program}" unit "${unit}")
message(STATUS "Installing: ${service}")
file(WRITE "${service}" "${unit}")
file(CHMOD "${service}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# As file(INSTALL) notes its files: without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
