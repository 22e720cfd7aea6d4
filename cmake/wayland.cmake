# The saver's own Wayland surfaces: the protocols' code made by wayland-scanner at build time, from
# wayland-protocols and from the files in third_party that no Debian package ships.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (Debian: wayland-protocols libwayland-bin)")
endif()
set(WAYLAND_GENERATED ${PROJECT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${WAYLAND_GENERATED})

# wayland_protocol(NAME XML): NAME-client-protocol.h and NAME-protocol.c, appended to WAYLAND_PROTOCOL_CODE.
function(wayland_protocol name xml)
  set(header ${WAYLAND_GENERATED}/${name}-client-protocol.h)
  set(code ${WAYLAND_GENERATED}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  set(WAYLAND_PROTOCOL_CODE ${WAYLAND_PROTOCOL_CODE} ${header} ${code} PARENT_SCOPE)
endfunction()
wayland_protocol(xdg-shell ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
wayland_protocol(xdg-output-unstable-v1 ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml)
wayland_protocol(wlr-layer-shell-unstable-v1 ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-layer-shell-unstable-v1.xml)
wayland_protocol(viewporter ${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml)
wayland_protocol(fractional-scale-v1 ${WAYLAND_PROTOCOLS_DIR}/staging/fractional-scale/fractional-scale-v1.xml)
set(WAYLAND_SAVER_PROTOCOLS ${WAYLAND_PROTOCOL_CODE})
set(WAYLAND_PROTOCOL_CODE)
wayland_protocol(wlr-virtual-pointer-unstable-v1
  ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-virtual-pointer-unstable-v1.xml)
set(WAYLAND_POINTER_PROTOCOL ${WAYLAND_PROTOCOL_CODE})
# The idle watch's, apart from the saver's: KDE's older protocol is Plasma's (plasma-wayland-protocols).
find_package(PlasmaWaylandProtocols REQUIRED)
set(WAYLAND_PROTOCOL_CODE)
wayland_protocol(ext-idle-notify-v1 ${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml)
wayland_protocol(kde-idle ${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)
set(WAYLAND_IDLE_PROTOCOLS ${WAYLAND_PROTOCOL_CODE})
# A client that shows an idle inhibitor, in the tests.
set(WAYLAND_PROTOCOL_CODE)
wayland_protocol(idle-inhibit-unstable-v1 ${WAYLAND_PROTOCOLS_DIR}/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml)
set(WAYLAND_INHIBIT_PROTOCOL ${WAYLAND_PROTOCOL_CODE})

# The generated code is C.
enable_language(C)
add_library(wayland_protocols STATIC ${WAYLAND_SAVER_PROTOCOLS})
target_include_directories(wayland_protocols PUBLIC $<BUILD_INTERFACE:${WAYLAND_GENERATED}>)
target_link_libraries(wayland_protocols PUBLIC PkgConfig::WAYLAND)
add_library(wayland_idle_protocols STATIC ${WAYLAND_IDLE_PROTOCOLS})
target_include_directories(wayland_idle_protocols PUBLIC $<BUILD_INTERFACE:${WAYLAND_GENERATED}>)
target_link_libraries(wayland_idle_protocols PUBLIC PkgConfig::WAYLAND)

target_sources(platform PRIVATE
  src/platform/wayland/connection.cpp
  src/platform/wayland/formwindow.cpp
  src/platform/wayland/globals.cpp
  src/platform/wayland/layout.cpp
  src/platform/wayland/saverwindow.cpp
  src/platform/wayland/socket.cpp)
target_link_libraries(platform PRIVATE wayland_protocols)

