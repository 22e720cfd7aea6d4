// What the system reads from the saver's file without running it: the name its list of savers
// shows, the version details, the icon sizes, and the manifest as the loader takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/system.h"
#include "version.h"

namespace {

// The build puts the tests beside its bin folder.
const std::wstring saver = [] {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.rfind(L'\\', path.rfind(L'\\') - 1)) + L"\\bin\\snowsaver.scr";
}();

std::wstring Text(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || !length) return {};
    return static_cast<const wchar_t*>(value);
}

TEST(SaverFile, ItsListNameIsStringOneAndItsDetailsCarryTheBuildsVersion) {
    const HMODULE file = LoadLibraryExW(saver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(file);
    wchar_t name[64] = {};
    EXPECT_EQ(LoadStringW(file, 1, name, 64), 9);
    EXPECT_STREQ(name, L"Snowsaver");
    FreeLibrary(file);

    std::vector<char> info(GetFileVersionInfoSizeW(saver.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(saver.c_str(), 0, DWORD(info.size()), info.data()));
    const std::wstring version = platform::win32::Wide(SNOWSAVER_VERSION_TEXT);
    EXPECT_EQ(Text(info, L"ProductName"), L"Snowsaver");
    EXPECT_FALSE(Text(info, L"FileDescription").empty());
    EXPECT_EQ(Text(info, L"FileVersion"), version);
    EXPECT_EQ(Text(info, L"ProductVersion"), version);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
}

TEST(SaverFile, ItsIconComesInEverySizeExplorerShows) {
    const HMODULE file = LoadLibraryExW(saver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(file);
    for (const int size : {16, 32, 48, 256}) {
        // Each size from the file itself, not scaled from another: the loader picks the closest.
        const auto icon = static_cast<HICON>(LoadImageW(file, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_TRUE(icon) << size;
        ICONINFO parts{};
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP colour{};
        GetObjectW(parts.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }
    const HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));   // the icon group
    ASSERT_TRUE(group);
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(file, group)));
    std::vector<int> sizes;
    for (int i = 0; i < directory[4]; ++i) sizes.push_back(directory[6 + 14 * i] ? directory[6 + 14 * i] : 256);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
    FreeLibrary(file);
}

// The manifest as the loader reads it: a context is made from it, the dialog's controls then come
// from the common controls of version 6 (the library its name leads to in the context), and it asks for per-monitor awareness v2.
TEST(SaverFile, ItsManifestLoadsWithTheCommonControlsSixAndPerMonitorAwareness) {
    ACTCTXW request{sizeof request};
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = saver.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    wchar_t awareness[64] = {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"dpiAwareness", awareness, 64, &written));
    EXPECT_STREQ(awareness, L"PerMonitorV2");

    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_TRUE(controls);
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(controls, module, MAX_PATH);
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    std::wstring path = module;
    CharLowerBuffW(path.data(), DWORD(path.size()));
    EXPECT_NE(path.find(L"comctl32"), std::wstring::npos) << platform::win32::Narrow(path);
    EXPECT_NE(path.find(L"6.0"), std::wstring::npos) << platform::win32::Narrow(path);
}

}  // namespace
