#pragma once
// The way to a file of the user's own, walked one folder at a time from the root, so that the folder
// that is checked is the one the file is then read or written in.
#include <string>

namespace platform::ownpath {

// The folder a path names a file in: "." for a bare name, "/" for one in the root.
std::string FolderOf(const std::string& path);

// The folder, opened with O_PATH, once every folder from the root to it is found to be one that
// nobody but the user and root could have changed; the missing ones are made when make says so.
// Else -1, and the reason.
int OpenFolder(const std::string& folder, bool make, std::string& reason);

}  // namespace platform::ownpath
