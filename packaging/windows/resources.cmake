# Icons made from the committed PNGs, and the function that gives a program
# its icon, version and manifest (program.rc).
set(TOEIZAN_WIN_ICONS ${CMAKE_BINARY_DIR}/icons)
# 16 to 48 for lists, menus and the taskbar, 256 for Explorer's large views.
set(icon_sizes 16x16 24x24 32x32 48x48 64x64 128x128 256x256)
set(icon_files)
foreach(name toeizan numoji)
  set(pngs)
  foreach(size IN LISTS icon_sizes)
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/assets/icons/hicolor/${size}/apps/${name}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${TOEIZAN_WIN_ICONS}/${name}.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOEIZAN_WIN_ICONS}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_ico.py ${TOEIZAN_WIN_ICONS}/${name}.ico ${pngs}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_ico.py ${pngs}
    VERBATIM)
  list(APPEND icon_files ${TOEIZAN_WIN_ICONS}/${name}.ico)
endforeach()
add_custom_target(windows_icons DEPENDS ${icon_files})

function(toeizan_windows_resources target rc)
  set(rc ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${rc})
  target_sources(${target} PRIVATE ${rc})
  # windres looks for the files an .rc names in its include directories.
  target_include_directories(${target} PRIVATE ${TOEIZAN_WIN_ICONS} ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_compile_definitions(${target} PRIVATE
    TOEIZAN_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} TOEIZAN_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TOEIZAN_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${TOEIZAN_WIN_ICONS}/toeizan.ico;${TOEIZAN_WIN_ICONS}/numoji.ico;${CMAKE_CURRENT_FUNCTION_LIST_DIR}/app.manifest;${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc")
  add_dependencies(${target} windows_icons)
endfunction()

# The face the programs draw with, IPA Mincho cut down to the game's
# characters as the browser's is (web/make_font.py), and 漢数字's, beside
# the programs.
find_file(TOEIZAN_MINCHO_FACE ipam.ttf
  PATHS /usr/share/fonts/opentype/ipafont-mincho /usr/share/fonts/truetype/ipafont-mincho
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TOEIZAN_WIN_FONT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/toeizan-mincho.ttf)
add_custom_command(
  OUTPUT ${TOEIZAN_WIN_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  # fontTools stamps the face with the time it was made, unless told a time.
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=946684800
          /usr/bin/python3 ${PROJECT_SOURCE_DIR}/web/make_font.py ${TOEIZAN_MINCHO_FACE}
          ${PROJECT_SOURCE_DIR}/game/texts.h ${TOEIZAN_WIN_FONT} ${PROJECT_SOURCE_DIR}/converter/win/face_texts.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/web/make_font.py ${PROJECT_SOURCE_DIR}/game/texts.h
          ${PROJECT_SOURCE_DIR}/converter/win/face_texts.txt
  COMMENT "Cutting the game's font down to its characters"
  VERBATIM)
add_custom_target(windows_font ALL DEPENDS ${TOEIZAN_WIN_FONT})
