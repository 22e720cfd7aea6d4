# The Windows programs: GUI programs linked statically, so they import only system DLLs; stripped
# in Release. The tests run under Wine through tests/e2e/wine.py, which keeps the prefix in the build.
enable_language(RC)
set(WINE ${PROJECT_SOURCE_DIR}/tests/e2e/wine.py)
set(WINE_RUN python3 ${WINE} run ${PROJECT_BINARY_DIR} --)
set(PROGRAM_RC ${PROJECT_SOURCE_DIR}/src/platform/win32/program.rc)

function(windows_program target rc)
  add_executable(${target} WIN32 ${ARGN} ${rc})
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${WINE_RUN}")
endfunction()

# The saver's file icon: the window icon's pixels, written as an .ico at build time.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/snowsaver.ico
  COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/xpm2ico.py ${PROJECT_SOURCE_DIR}/src/settings/snowflake_icon.h
          ${PROJECT_BINARY_DIR}/snowsaver.ico
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/xpm2ico.py ${PROJECT_SOURCE_DIR}/cmake/xpm.py ${PROJECT_SOURCE_DIR}/cmake/xpm2png.py ${PROJECT_SOURCE_DIR}/src/settings/snowflake_icon.h)
# The version in the saver's details: the project's, the one place the build keeps it.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/version.h CONTENT
  "#define SNOWSAVER_VERSION_NUMBERS @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0\n#define SNOWSAVER_VERSION_TEXT \"@PROJECT_VERSION@\"\n")
set(SAVER_RC ${PROJECT_SOURCE_DIR}/src/platform/win32/snowsaver.rc)
set_source_files_properties(${SAVER_RC} PROPERTIES OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/snowsaver.ico)
windows_program(snowsaver ${SAVER_RC} src/startup/main.cpp)
target_include_directories(snowsaver PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(snowsaver PRIVATE snowsaver_lib)
set_target_properties(snowsaver PROPERTIES SUFFIX .scr)

windows_program(sprite-demo ${PROGRAM_RC} examples/sprite-demo/main.cpp examples/sprite-demo/frmDEMO.cpp examples/sprite-demo/artwork.cpp)
target_include_directories(sprite-demo PRIVATE examples/sprite-demo)
target_link_libraries(sprite-demo PRIVATE modSPRITE)

if(NOT SNOWSAVER_TESTS)
  return()
endif()

enable_testing()
include(GoogleTest)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One test file per subject, as on Linux; the toolkit-free ones, run under Wine.
function(snow_test tier subject)
  set(target ${tier}_${subject}_test)
  add_executable(${target} tests/${tier}/${subject}_test.cpp ${ARGN})
  target_link_libraries(${target} PRIVATE snowsaver_lib modSPRITE gtest gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                             CROSSCOMPILING_EMULATOR "${WINE_RUN}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

foreach(subject snowfall retained soak modefile startup deadline gdi32 scroll cursor media wave xpm)
  snow_test(unit ${subject})
endforeach()

# Saving a file, with a writer process of the test's own to kill: it needs no display.
add_executable(win32_files_test tests/win32/files_test.cpp)
target_link_libraries(win32_files_test PRIVATE platform gtest)
set_target_properties(win32_files_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                                  CROSSCOMPILING_EMULATOR "${WINE_RUN}")
gtest_discover_tests(win32_files_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The timer of the message wait, on its own: it needs no display.
add_executable(win32_waittimer_test tests/win32/waittimer_test.cpp)
target_link_libraries(win32_waittimer_test PRIVATE platform gtest gtest_main)
set_target_properties(win32_waittimer_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                                      CROSSCOMPILING_EMULATOR "${WINE_RUN}")
gtest_discover_tests(win32_waittimer_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The forms' timers and the loop's wait, with thread timers: no display either.
add_executable(win32_timers_test tests/win32/timers_test.cpp)
target_link_libraries(win32_timers_test PRIVATE platform gtest gtest_main)
set_target_properties(win32_timers_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                                   CROSSCOMPILING_EMULATOR "${WINE_RUN}")
gtest_discover_tests(win32_timers_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# What the system reads from the saver's file: its resources.
add_executable(win32_resources_test tests/win32/resources_test.cpp)
target_include_directories(win32_resources_test PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(win32_resources_test PRIVATE platform gtest gtest_main version)
set_target_properties(win32_resources_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                                      CROSSCOMPILING_EMULATOR "${WINE_RUN}")
add_dependencies(win32_resources_test snowsaver)
gtest_discover_tests(win32_resources_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The built programs under Wine on Xvfb, with the Linux build's end-to-end tests: one ctest per
# module, so they run side by side, each on displays and prefixes of its own.
foreach(module startup saver dialog race sound demo)
  add_test(NAME e2e_${module} COMMAND python3 -m unittest -v ${module}_test
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
  set_tests_properties(e2e_${module} PROPERTIES TIMEOUT 900 ENVIRONMENT
    "WINE_BUILD=${PROJECT_BINARY_DIR};SNOWSAVER_SCR=$<TARGET_FILE:snowsaver>;SPRITE_DEMO_EXE=$<TARGET_FILE:sprite-demo>;PLAYWAVE_EXE=$<TARGET_FILE:playwave>")
endforeach()
# On a machine busy with the other tests Wine's sound drops out. And a copy that ends at once has,
# once in about 4,000 beside the other tests and never in 5,700 alone, died in the C library's own
# exit (the loader's assertion in dl-fini.c, status 127) with one thread and nothing of its own left
# to run: a race in Wine's exit, not in the program's. These two run alone.
set_tests_properties(e2e_sound e2e_race PROPERTIES RUN_SERIAL TRUE)

# Plays tones through modSPRITE for sound_test.py; a console program, so its output is read.
add_executable(playwave tests/e2e/playwave.cpp)
target_link_libraries(playwave PRIVATE modSPRITE)
set_target_properties(playwave PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)

# The forms as real windows, each test on a virtual display of its own.
# With the programs' manifest, so that their windows are as DPI-aware as the programs'.
add_executable(win32_forms_test tests/win32/forms_test.cpp ${PROGRAM_RC})
# oleacc: what a screen reader is told, for the test only.
target_link_libraries(win32_forms_test PRIVATE snowsaver_lib modSPRITE gtest oleacc ole32 oleaut32 uuid)
set_target_properties(win32_forms_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
  CROSSCOMPILING_EMULATOR "python3;${WINE};display;${PROJECT_BINARY_DIR};--")
gtest_discover_tests(win32_forms_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# A stand-in for Screen Saver Settings, for the screenshot of the dialog as the applet opens it.
add_executable(applet WIN32 tests/win32/applet.cpp)
target_include_directories(applet PRIVATE src)
set_target_properties(applet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)

# The settings opened by the applet, with a window of the test's own as the applet's.
add_executable(win32_applet_test tests/win32/applet_test.cpp)
target_link_libraries(win32_applet_test PRIVATE platform gtest)
set_target_properties(win32_applet_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
  CROSSCOMPILING_EMULATOR "python3;${WINE};display;${PROJECT_BINARY_DIR};--")
add_dependencies(win32_applet_test snowsaver)
gtest_discover_tests(win32_applet_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
