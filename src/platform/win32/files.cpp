#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/win32/system.h"

namespace platform {

namespace {

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(std::intptr_t(fd)); }

// Closes a handle when the scope ends, whichever way it ends.
struct Closer {
    HANDLE handle;
    ~Closer() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// A new file beside the path under a name nothing held, open for writing, deleting and renaming.
// CREATE_NEW opens nothing that is there; with the reparse-point flag a link at the name is not
// followed either, so one whose target is missing is not made to create that target.
HANDLE CreateFresh(const std::string& path, std::string& name) {
    for (;;) {
        name = internal::FreshName(path);
        const HANDLE file = CreateFileW(win32::Wide(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
}

// Whether the system is to delete the file when its last handle closes.
bool MarkForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{BOOLEAN(mark)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Puts the file at the path, in place of whatever is there: a link itself, not what it points to.
bool RenameOnto(HANDLE file, const std::wstring& path) {
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->FileNameLength = DWORD(path.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()));
}

}  // namespace

InputFile::InputFile(const std::string& path) : path(path) {
    // Read-only, and shared: another program may write, rename or delete the file meanwhile, as on
    // Linux. A folder of that name fails to open without backup semantics.
    const HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) internal::FailFile("open", path, win32::SystemMessage(GetLastError()));
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        internal::FailFile("open", path, "not a regular file");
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
        internal::FailFile("read", path, win32::SystemMessage(GetLastError()));
    return (filled = n) > 0;
}

// The new bytes go to a file of their own beside the old one, reach the disk, and only then take
// its name in one step: a failure anywhere leaves the old file as it was, and a link at the name is
// replaced, never written through. The new file is marked for deletion from just after it is made
// until just before the rename, so that a failure or a kill in between leaves nothing beside the
// old file. (A mark given at the making, FILE_FLAG_DELETE_ON_CLOSE, cannot be taken back.)
void SaveFile(const std::string& path, std::string_view bytes) {
    // As a rename on Windows itself, whoever runs it: a read-only file is not replaced.
    if (const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        internal::FailFile("write", path, win32::SystemMessage(ERROR_ACCESS_DENIED));
    std::string name;
    Closer file{CreateFresh(path, name)};
    if (file.handle == INVALID_HANDLE_VALUE) internal::FailFile("write", path, win32::SystemMessage(GetLastError()));
    DWORD error = MarkForDeletion(file.handle, true) ? 0 : GetLastError();
    for (std::size_t done = 0; done < bytes.size() && !error;) {
        DWORD n = 0;
        const DWORD piece = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        if (!WriteFile(file.handle, bytes.data() + done, piece, &n, nullptr) || n == 0)
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        done += n;
    }
    if (!error && !FlushFileBuffers(file.handle)) error = GetLastError();
    if (const auto& written = internal::Program().newFileWritten; !error && written) written(name);
    if (!error && !MarkForDeletion(file.handle, false)) error = GetLastError();
    if (!error && !RenameOnto(file.handle, win32::Wide(path))) error = GetLastError();
    if (error) {
        MarkForDeletion(file.handle, true);
        internal::FailFile("write", path, win32::SystemMessage(error));
    }
}

}  // namespace platform
