# The library as a CMake package: find_package(snowsaver) gives snowsaver::modSPRITE. The archives
# go to a folder of their own, since "libplatform.a" says nothing of whose it is.
option(SNOWSAVER_INSTALL_DEVELOPMENT "Install the library, its headers and its CMake package" ${PROJECT_IS_TOP_LEVEL})
if(NOT SNOWSAVER_INSTALL_DEVELOPMENT)
  return()
endif()
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/snowsaver)
set(headers_dir ${CMAKE_INSTALL_INCLUDEDIR}/snowsaver)

install(TARGETS modSPRITE platform wayland_protocols EXPORT snowsaverTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/snowsaver)
# What modSPRITE.h includes, and what a host's main needs to start and place its forms.
install(FILES src/sprite/modSPRITE.h DESTINATION ${headers_dir}/sprite)
install(FILES
  src/platform/application.h
  src/platform/error.h
  src/platform/forms.h
  src/platform/gdi32.h
  src/platform/program.h
  DESTINATION ${headers_dir}/platform)
install(EXPORT snowsaverTargets NAMESPACE snowsaver:: DESTINATION ${package_dir})

configure_package_config_file(cmake/snowsaverConfig.cmake.in ${PROJECT_BINARY_DIR}/snowsaverConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/snowsaverConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/snowsaverConfig.cmake ${PROJECT_BINARY_DIR}/snowsaverConfigVersion.cmake
        DESTINATION ${package_dir})
