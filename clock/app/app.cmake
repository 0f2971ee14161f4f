# The program, its language files, its help file and the release folder.
find_program(HORLANE_CHMCMD chmcmd REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(lng_outputs "")
foreach(pair "english;English" "russian;Russian")
  list(GET pair 0 src)
  list(GET pair 1 dst)
  set(out ${CMAKE_BINARY_DIR}/Languages/${dst}.lng)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/Languages
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/lang/make-lng.sh ${CMAKE_CURRENT_SOURCE_DIR}/lang/${src}.txt ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lang/${src}.txt ${CMAKE_CURRENT_SOURCE_DIR}/lang/make-lng.sh
    VERBATIM)
  list(APPEND lng_outputs ${out})
endforeach()

set(help_sources horlane.hhp horlane.hhc index.html settings.html fix_context_map.py)
set(help_deps "")
foreach(f IN LISTS help_sources)
  list(APPEND help_deps ${CMAKE_CURRENT_SOURCE_DIR}/help/${f})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/horlane.chm
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/help-src
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/help ${CMAKE_BINARY_DIR}/help-src
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/help-src ${HORLANE_CHMCMD} horlane.hhp
  # chmcmd maps context ids to build-machine paths: write the map anew.
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_BINARY_DIR}/help-src/fix_context_map.py
          ${CMAKE_BINARY_DIR}/help-src/horlane.hhp ${CMAKE_BINARY_DIR}/help-src/horlane.chm
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/help-src/horlane.chm ${CMAKE_BINARY_DIR}/horlane.chm
  DEPENDS ${help_deps}
  VERBATIM)
add_custom_target(horlane_data ALL DEPENDS ${lng_outputs} ${CMAKE_BINARY_DIR}/horlane.chm)

add_executable(horlane WIN32
  app/main.cpp
  app/app.cpp
  app/tray_icon.cpp
  app/window.cpp
  app/dialogs.cpp
  app/horlane.rc)
target_include_directories(horlane PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app)
target_link_libraries(horlane PRIVATE horlane_win)
add_dependencies(horlane horlane_data)
set_source_files_properties(app/horlane.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/app/horlane.ico;${CMAKE_CURRENT_SOURCE_DIR}/app/horlane.manifest;${CMAKE_CURRENT_SOURCE_DIR}/app/resource.h")
horlane_check_imports(horlane)

# What a Windows user unzips and runs: the program, Languages\ and the help.
set(release_dir ${CMAKE_BINARY_DIR}/release/horlane)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/release/horlane.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/release
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}/Languages
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:horlane> ${release_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${lng_outputs} ${release_dir}/Languages/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/horlane.chm ${release_dir}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/release
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/release/horlane.zip --format=zip horlane
  DEPENDS horlane ${lng_outputs} ${CMAKE_BINARY_DIR}/horlane.chm
  VERBATIM)
add_custom_target(horlane_release ALL DEPENDS ${CMAKE_BINARY_DIR}/release/horlane.zip)
