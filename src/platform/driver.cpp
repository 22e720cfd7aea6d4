/*
 * Settles, once per run, whether a saver driver or the toolkit has the windows.
 */
#include "platform/native/driver.h"

namespace platform::internal {

namespace {
const native::SaverDriver* running = nullptr;
bool toolkitChosen = false;

// Windows' own windows show the saver there.
#ifdef _WIN32
constexpr const native::SaverDriver* drivers[] = {nullptr};
#else
// Tried in this order, so Wayland wins where both are usable.
constexpr const native::SaverDriver* drivers[] = {&native::waylandSaver, &native::x11Saver};
#endif
}  // namespace

bool StartSaverDriver() {
    if (running || toolkitChosen) return running;
    for (const native::SaverDriver* d : drivers)
        if (d && d->Usable()) return running = d, true;
    // A search without a usable driver is final: later calls return false without asking again.
    toolkitChosen = true;
    return false;
}

void ToolkitStarted() { toolkitChosen = true; }

const native::SaverDriver* SaverDriver() { return running; }

}  // namespace platform::internal
