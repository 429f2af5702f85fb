#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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

namespace outpost {

// Files written for the user at a path the user names: dumps, memory logs, screenshots. Only a
// regular file is one: a FIFO would block the game for ever, a device (/dev/full) would take
// or lose what is written, a folder cannot be written. They follow the user data's rule:
// created 0600 whatever the umask, an older file brought down to 0600, never through a
// symbolic link.

// Why nothing can be written at `file` (no file's name in it: "is a FIFO, not a regular
// file"), or empty when what stands there is a regular file, or nothing.
// Checked before a run starts, so a path that can never be written is refused at once.
std::string OutputFileProblem(const std::filesystem::path& file);

// Opens an output file for writing, emptied unless `append`, or returns -1 with `error` said
// (as above, without the file's name). Never blocks, whatever stands at the path.
int OpenOutputFile(const std::filesystem::path& file, bool append, std::string& error);

// Writes all of `bytes` to `fd`; false with `error` said on a failed or short write (a full
// disk, a file-size limit).
bool WriteAll(int fd, std::string_view bytes, std::string& error);

// Writes `bytes` as the whole of the output file and closes it; false with `error` said, and
// then what was half written is removed.
bool WriteOutputFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// Brings the user data folder itself down to owner-only (0700) when an older build or the
// user left it open to others. Only a real folder of this user: never through a link.
void MakeFolderPrivate(const std::filesystem::path& dir);

}  // namespace outpost
