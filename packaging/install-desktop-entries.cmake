# Run by cmake --install: installs the menu entries with Exec naming the
# program by its absolute path under every prefix: <prefix>/games is seldom
# on anyone's PATH, and not even /usr/games is on root's or on some
# desktops' session PATH.
#
# Needs toeizan_desktop_sources (the entries) and toeizan_desktop_work (a
# directory to write the installed versions into).

if(CMAKE_INSTALL_PREFIX MATCHES "[\"`$\\\\%]")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a character a menu entry's Exec line cannot carry")
endif()

# A directory of this run's own: installs under other prefixes may run at
# the same time from the same build.
string(RANDOM LENGTH 16 run)
set(work "${toeizan_desktop_work}/${run}")
foreach(src IN LISTS toeizan_desktop_sources)
  get_filename_component(name "${src}" NAME)
  file(READ "${src}" entry)
  if(NOT entry MATCHES "\nExec=([^ \n]+)")
    message(FATAL_ERROR "${src} has no Exec line")
  endif()
  set(program "${CMAKE_MATCH_1}")
  if(program STREQUAL "toeizan")
    set(program "${CMAKE_INSTALL_PREFIX}/games/toeizan")
  else()
    set(program "${CMAKE_INSTALL_PREFIX}/bin/${program}")
  endif()
  if(program MATCHES " ")
    set(program "\"${program}\"")
  endif()
  string(REGEX REPLACE "\nExec=[^ \n]+" "\nExec=${program}" entry "${entry}")
  file(WRITE "${work}/${name}" "${entry}")
  file(INSTALL "${work}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
endforeach()
file(REMOVE_RECURSE "${work}")
