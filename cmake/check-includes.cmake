# Fails when an include runs the wrong way between the layers: the platform includes nothing of a
# program, neither a program nor the platform's neutral core includes a backend or driver, and no
# backend or driver includes another: what they share is declared in the core (native/).
# cmake -DROOT=<source folder> -P check-includes.cmake
set(programs startup saver settings sprite hack idle)
set(backends platform/qt platform/win32 platform/wayland platform/x11 platform/posix platform/dbus)
list(JOIN programs "|" programAlternatives)
list(JOIN backends "|" backendAlternatives)
set(wrong "")

function(check files pattern what)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${pattern})/")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${ROOT} ${file})
      string(STRIP "${line}" line)
      list(APPEND wrong "${name}: ${line} (${what})")
    endforeach()
  endforeach()
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE platformFiles ${ROOT}/src/platform/*.h ${ROOT}/src/platform/*.cpp)
check("${platformFiles}" "${programAlternatives}" "the platform includes a program")

set(programFiles "")
foreach(program IN LISTS programs)
  file(GLOB_RECURSE found ${ROOT}/src/${program}/*.h ${ROOT}/src/${program}/*.cpp)
  list(APPEND programFiles ${found})
endforeach()
file(GLOB_RECURSE found ${ROOT}/examples/*.h ${ROOT}/examples/*.cpp)
list(APPEND programFiles ${found})
check("${programFiles}" "${backendAlternatives}" "a program includes a backend")

file(GLOB coreFiles ${ROOT}/src/platform/*.h ${ROOT}/src/platform/*.cpp ${ROOT}/src/platform/native/*.h)
check("${coreFiles}" "${backendAlternatives}" "the neutral core includes a backend")

foreach(backend IN LISTS backends)
  set(others ${backends})
  list(REMOVE_ITEM others ${backend})
  list(JOIN others "|" otherAlternatives)
  file(GLOB_RECURSE found ${ROOT}/src/${backend}/*.h ${ROOT}/src/${backend}/*.cpp)
  check("${found}" "${otherAlternatives}" "${backend} includes another backend or driver")
endforeach()

if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
