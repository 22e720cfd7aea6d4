#pragma once
// The Windows backend's view of the system: <windows.h> and what its files share. Included only by
// src/platform/win32/*.cpp, after the platform's own headers: <windows.h> defines SRCCOPY,
// HWND_TOPMOST, SWP_* and SND_* as macros, so inside namespace platform the real handle is ::HWND.
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library for mingw defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// Text crosses the platform boundary as UTF-8; the system takes and gives UTF-16.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// The system's own sentence for an error code, without its line end.
std::string SystemMessage(DWORD error);

// The window classes, registered at the first use of the window system.
constexpr const wchar_t* FormClass = L"SnowsaverForm";
constexpr const wchar_t* FrameClass = L"SnowsaverFrame";
constexpr const wchar_t* PictureClass = L"SnowsaverPicture";
void RegisterClasses();

// A message the loop has read, before it is translated: true when a form took it (the dialog keys
// of a form with controls, the key preview).
bool PreTranslate(MSG& message);

// The timers' deadlines, for the loop's wait: how long until the first is due, none when none is armed.
std::optional<std::chrono::nanoseconds> UntilNextTimer();
// Fires each timer due now, once: one that arms itself again for now waits for the next call.
void FireDueTimers();


}  // namespace platform::win32
