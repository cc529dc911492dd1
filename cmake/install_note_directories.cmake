# Run first at install time: notes in KUDOMATIC_CREATED_DIRECTORIES every
# directory of KUDOMATIC_INSTALL_DIRECTORIES (relative to the prefix), and
# every parent up to the prefix itself, that is not there yet, so that
# make uninstall removes the directories this install makes and no other.
set(KUDOMATIC_CREATED_DIRECTORIES "")
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(relative IN LISTS KUDOMATIC_INSTALL_DIRECTORIES)
  if(IS_ABSOLUTE "${relative}")
    set(directory "$ENV{DESTDIR}${relative}")
  else()
    set(directory "${root}/${relative}")
  endif()
  while(NOT EXISTS "${directory}" AND NOT IS_SYMLINK "${directory}")
    list(APPEND KUDOMATIC_CREATED_DIRECTORIES "${directory}")
    get_filename_component(parent "${directory}" DIRECTORY)
    if(parent STREQUAL directory)
      break()
    endif()
    set(directory "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES KUDOMATIC_CREATED_DIRECTORIES)
