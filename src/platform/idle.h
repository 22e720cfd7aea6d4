#pragma once
// What a program that starts the saver when the desktop is idle needs of the platform: the desktop's
// own idle watch, the frameworks that would start a saver of their own, and the saver as a child.
// It runs on the drivers' loop, with no toolkit.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::idle {

// Tells when the desktop has been idle for a while; never while something inhibits the saver (a
// playing video), and then only once the inhibit has ended and the desktop has been idle as long
// again.
class Watch {
public:
    virtual ~Watch() = default;
    // Whose watch it is, for messages: "the X server", "the compositor", "GNOME".
    virtual std::string Name() const = 0;
    // The idle time the user chose on this desktop, where one is set.
    virtual std::optional<std::chrono::seconds> DesktopTimeout() = 0;
    // idle runs once, when the desktop has been idle for `after`, counted from the last input or
    // from now if that is later. An arm replaces the one before.
    virtual void Arm(std::chrono::milliseconds after, std::function<void()> idle) = 0;
    // Just before the saver starts: what the desktop shows over everything goes, so as not to hold it.
    virtual void BeforeSaver() {}
};

// The watch of the desktop this session runs: GNOME's idle monitor where GNOME runs, the Wayland
// compositor's, else the X server's. Throws Error saying what is missing.
std::unique_ptr<Watch> OpenWatch();

// A framework that starts screen savers of its own and runs in this session: "xscreensaver",
// "mate-screensaver".
std::optional<std::string> FrameworkRunning();

// Starts program with its arguments, its output the watcher's; ended runs with its exit status (or
// 128 + the signal that ended it) once it ends. Throws Error when it cannot start.
void StartChild(const std::string& program, const std::vector<std::string>& arguments, std::function<void(int)> ended);

// Runs the events until End.
void Run();

}  // namespace platform::idle
