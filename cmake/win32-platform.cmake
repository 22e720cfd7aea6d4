# The Windows backend: Win32 for windows and input, GDI for drawing, winmm for sound. No toolkit.
add_library(platform STATIC
  ${PLATFORM_NEUTRAL}
  src/platform/win32/application.cpp
  src/platform/win32/files.cpp
  src/platform/win32/controls.cpp
  src/platform/win32/program.cpp
  src/platform/win32/text.cpp
  src/platform/win32/user32.cpp
  src/platform/win32/waittimer.cpp
  src/platform/win32/window.cpp
  src/platform/win32/winmm.cpp)
target_include_directories(platform PUBLIC ${SNOWSAVER_INCLUDE_DIRECTORIES})
target_compile_definitions(platform PRIVATE UNICODE _UNICODE)
target_link_libraries(platform PUBLIC gdi32 user32 winmm)
