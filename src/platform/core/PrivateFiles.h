#pragma once

#include <filesystem>
#include <system_error>

namespace outpost {

// Folders and files of the user data (platform/services/UserData.h says where it is).

// Creates `dir` and any missing folders above it, each owner-only (0700) whatever the umask.
// Folders that already exist are left as they are. True when `dir` is a folder afterwards.
bool MakePrivateFolder(const std::filesystem::path& dir, std::error_code& ec);

// open(2) of a user-data file that is the player's own: created 0600 whatever the umask, an
// older file brought down to 0600, never through a symbolic link. `flags` are open(2) flags
// (O_CREAT is the caller's to give). Returns the descriptor, or -1 with errno set.
int OpenPrivateFile(const std::filesystem::path& file, int flags);

}  // namespace outpost
