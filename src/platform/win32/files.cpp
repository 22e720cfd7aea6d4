#include "platform/files.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/win32/system.h"

namespace platform {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& reason) {
    throw Error(std::string("cannot ") + what + " file " + path + ": " + reason);
}

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(std::intptr_t(fd)); }

// Closes a handle when the scope ends, whichever way it ends.
struct Closer {
    HANDLE handle;
    ~Closer() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

InputFile::InputFile(const std::string& path) : path(path) {
    // Read-only, and shared: another program may write, rename or delete the file meanwhile, as on
    // Linux. A folder of that name fails to open without backup semantics.
    const HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("open", path, win32::SystemMessage(GetLastError()));
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        Fail("open", path, "not a regular file");
    }
    // The handle fits the int the header keeps: the system's handles are small values.
    fd = int(reinterpret_cast<std::intptr_t>(file));
    size = length.QuadPart;
}

InputFile::~InputFile() { CloseHandle(Handle(fd)); }

bool InputFile::Refill() {
    buffer.resize(64 * 1024);
    next = filled = 0;
    DWORD n = 0;
    if (!ReadFile(Handle(fd), buffer.data(), DWORD(buffer.size()), &n, nullptr))
        Fail("read", path, win32::SystemMessage(GetLastError()));
    return (filled = n) > 0;
}

void SaveFile(const std::string& path, std::string_view bytes) {
    // The new bytes go to a file of their own beside the old one, reach the disk, and only then take
    // its name in one step: a failure anywhere leaves the old file as it was.
    const std::wstring target = win32::Wide(path);
    const std::wstring temporary = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // As MoveFileExW on Windows itself, whoever runs it: a read-only file is not replaced.
    if (const DWORD attributes = GetFileAttributesW(target.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        Fail("write", path, win32::SystemMessage(ERROR_ACCESS_DENIED));
    DWORD error = 0;
    {
        Closer file{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) Fail("write", path, win32::SystemMessage(GetLastError()));
        for (std::size_t done = 0; done < bytes.size() && !error;) {
            DWORD n = 0;
            const DWORD piece = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 30));
            if (!WriteFile(file.handle, bytes.data() + done, piece, &n, nullptr) || n == 0)
                error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            done += n;
        }
        if (!error && !FlushFileBuffers(file.handle)) error = GetLastError();
    }
    if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error) {
        DeleteFileW(temporary.c_str());
        Fail("write", path, win32::SystemMessage(error));
    }
}

}  // namespace platform
