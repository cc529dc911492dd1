# Run last at install time: writes what this install put in place, one
# "file PATH" or "directory PATH" a line, for make uninstall. An earlier
# record of the same build tree is kept in it, so that after two installs
# make uninstall removes both. KUDOMATIC_INSTALL_RECORD in the environment
# names another record than the build tree's.
set(record "$ENV{KUDOMATIC_INSTALL_RECORD}")
if(record STREQUAL "")
  set(record "${KUDOMATIC_INSTALL_RECORD_DEFAULT}")
endif()
set(lines "")
if(EXISTS "${record}")
  file(STRINGS "${record}" lines)
endif()
# The manifest names the files without DESTDIR; the record where they are.
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  list(APPEND lines "file $ENV{DESTDIR}${path}")
endforeach()
foreach(path IN LISTS KUDOMATIC_CREATED_DIRECTORIES)
  list(APPEND lines "directory ${path}")
endforeach()
list(REMOVE_DUPLICATES lines)
list(JOIN lines "\n" text)
file(WRITE "${record}" "${text}\n")
