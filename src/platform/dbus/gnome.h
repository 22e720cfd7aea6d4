#pragma once
// What GNOME's settings say, apart from asking them.
#include <chrono>
#include <optional>
#include <string_view>

namespace platform::dbus {

// The idle delay out of what `gsettings get org.gnome.desktop.session idle-delay` prints ("uint32
// 300"); nothing where it is 0, which is never, or the text is not a number.
std::optional<std::chrono::seconds> IdleDelay(std::string_view said);

}  // namespace platform::dbus
