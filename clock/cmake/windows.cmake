# The Windows part: support library, SNTP client, settings store, the
# program, its tests (run under wine64 by ctest) and the benchmark tool.
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -municode")
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)
find_program(HORLANE_OBJDUMP NAMES ${TOOLCHAIN_PREFIX}-objdump REQUIRED)

function(horlane_check_imports target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${HORLANE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_imports.cmake
    VERBATIM)
endfunction()

add_library(horlane_win STATIC
  win/heap.cpp
  win/library.cpp
  win/thread.cpp
  win/time_utils.cpp
  win/winsock.cpp
  win/sntp_client.cpp
  win/registry.cpp
  win/language.cpp
  win/bound_api_checks.cpp)
target_include_directories(horlane_win PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win)
target_link_libraries(horlane_win PUBLIC horlane_core)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/app/app.cmake)
  include(app/app.cmake)
endif()

# 20 exchanges against a server, with their figures.
add_executable(sntp_bench bench/sntp_bench.cpp)
target_link_libraries(sntp_bench PRIVATE horlane_win)
horlane_check_imports(sntp_bench)

if(HORLANE_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  function(horlane_wine_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} tests/wine/wine_main.cpp)
    target_link_libraries(${name} PRIVATE horlane_win gtest ${T_LIBS})
    target_include_directories(${name} PRIVATE tests/wine)
    add_test(NAME ${name} COMMAND ${name})
  endfunction()
  horlane_wine_test(horlane_support_tests SOURCES tests/wine/support_test.cpp)
  horlane_wine_test(horlane_settings_tests SOURCES tests/wine/settings_store_test.cpp LIBS advapi32)
  # ws2_32 with working name look-ups, bound in place of the real one.
  add_library(fake_ws2 SHARED tests/wine/fake_ws2.cpp tests/wine/fake_ws2.def)
  set_target_properties(fake_ws2 PROPERTIES PREFIX "" OUTPUT_NAME fake_ws2)
  target_link_libraries(fake_ws2 PRIVATE ws2_32)
  horlane_wine_test(horlane_sntp_tests SOURCES tests/wine/sntp_client_test.cpp LIBS ws2_32)
  add_dependencies(horlane_sntp_tests fake_ws2)
endif()

if(HORLANE_TESTS AND TARGET horlane)
  horlane_wine_test(horlane_gui_tests SOURCES tests/wine/gui_test.cpp LIBS advapi32 gdi32 ws2_32)
  add_dependencies(horlane_gui_tests horlane horlane_data)
  horlane_wine_test(horlane_files_tests SOURCES tests/wine/program_files_test.cpp LIBS ole32 uuid)
  add_dependencies(horlane_files_tests horlane horlane_data)
  set_tests_properties(horlane_files_tests PROPERTIES ENVIRONMENT "HORLANE_EXE=Z:${CMAKE_BINARY_DIR}/horlane.exe")
  # shell32's notification-area call, bound in place of the real one.
  add_library(fake_shell SHARED tests/wine/fake_shell.cpp)
  set_target_properties(fake_shell PROPERTIES PREFIX "" OUTPUT_NAME fake_shell)
  horlane_wine_test(horlane_tray_tests SOURCES tests/wine/tray_icon_test.cpp app/tray_icon.cpp)
  target_include_directories(horlane_tray_tests PRIVATE app)
  add_dependencies(horlane_tray_tests fake_shell)
  set_tests_properties(horlane_gui_tests PROPERTIES ENVIRONMENT
    "HORLANE_EXE=Z:${CMAKE_BINARY_DIR}/horlane.exe;HORLANE_SHOTS=Z:${CMAKE_BINARY_DIR}/screenshots")
endif()
