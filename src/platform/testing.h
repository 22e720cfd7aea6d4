#pragma once
// Seams for the tests: the end of the program, the message box, the program's folder and files.
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::testing {

// End calls this instead of ending the process; from then on no event reaches a form and no form
// stays visible, as after a real end.
void OnEnd(std::function<void(int status)> handler);
// MsgBox calls this instead of showing a window.
void OnMessage(std::function<void(const std::string& text)> handler);
// App::Path gives this folder instead of the executable's.
void SetAppPath(std::string folder);
// App::Path calls this for the folder, so a test can act at the moment the folder is asked for.
void OnAppPath(std::function<std::string()> folder);
// A read of a file starts failing where this says so, given the file's path and the read's offset.
void FailReadsWhen(std::function<bool(const std::string& path, long long offset)> fault);
// SaveFile names the new files it makes beside path with this instead of random letters; it asks
// again for each name that is taken.
void NameNewFilesWith(std::function<std::string(const std::string& path)> name);
// On Windows SaveFile calls this with its new file's name once every byte is on the disk, just
// before the file takes the path.
void OnNewFileWritten(std::function<void(const std::string& name)> hook);
// sndPlaySoundA calls this instead of playing.
void OnPlaySound(std::function<int(std::string_view sound, uint32_t flags)> player);
// The sound's decoder calls this first, on the thread it decodes on.
void OnDecodeSound(std::function<void()> first);
// Lets events reach forms again after an end, for the next test.
void Revive();

}  // namespace platform::testing
