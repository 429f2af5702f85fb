/*
 * Creates owner-only folders and files, and writes whole output files at paths the user names. For
 * output, a path can be tested beforehand, but opening judges it again on the descriptor itself,
 * since what stands there may have changed in between. A whole-file write then chains opening, a
 * loop that writes all bytes and closing, and removes the file if a step after opening fails.
 * Errors in that chain travel as text without the file's name.
 */
#include "platform/core/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace outpost {

namespace fs = std::filesystem;

bool MakePrivateFolder(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    // The missing levels, nearest the root first.
    std::vector<fs::path> missing;
    // Climbs from `dir` to the nearest level that exists: for /a/b/c with only /a present,
    // `missing` holds /a/b/c, then /a/b, so the creation loop runs over it backwards. A relative
    // path ends the climb when its parent becomes empty.
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                ec = std::make_error_code(std::errc::not_a_directory);
                return false;
            }
            break;
        }
        missing.push_back(p);
        // The root is its own parent, so without this the climb would never end.
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            // Skips the chmod too: a folder this call did not make keeps its mode.
            if (errno == EEXIST) continue;  // made by someone else meanwhile
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        // mkdir's mode passes through the umask; a umask such as 0277 would leave it unusable.
        ::chmod(it->c_str(), 0700);
    }
    return true;
}

int OpenPrivateFile(const fs::path& file, int flags) {
    const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    // The mode given to open counts only for a new file and is cut by the umask, so both an old
    // 0644 file and a new one left at 0400 are set to 0600 here.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    return fd;
}

}  // namespace outpost

namespace outpost {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file";
}

std::string NotRegular(mode_t mode) {
    if (S_ISLNK(mode)) return "is a symbolic link, which is not followed; name the file itself";
    return std::string("is ") + KindOf(mode) + ", not a regular file";
}

}  // namespace

std::string OutputFileProblem(const fs::path& file) {
    struct stat st {};
    // lstat looks at a link itself, where stat would report on its target.
    if (::lstat(file.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? std::string() : NotRegular(st.st_mode);
    return {};  // nothing there yet (or no folder for it: the write will say so)
}

int OpenOutputFile(const fs::path& file, bool append, std::string& error) {
    // O_NONBLOCK: a FIFO with no reader is refused at once instead of waiting for one. Nothing
    // is emptied before the file is known to be a regular one.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0),
                          0600);
    if (fd < 0) {
        struct stat st {};
        error = ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)
                    ? NotRegular(st.st_mode)
                    : std::string("cannot be written: ") + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // A successful open proves little: a device, or a FIFO that has a reader, opens for writing as
    // well.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NotRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!append && ::ftruncate(fd, 0) != 0) {
        error = std::string("cannot be written: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure, as retrying it could loop for ever.
        if (n <= 0) {
            error = std::string("cannot be written: ") + (n < 0 ? std::strerror(errno) : "nothing more was taken");
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool WriteOutputFile(const fs::path& file, std::string_view bytes, std::string& error) {
    const int fd = OpenOutputFile(file, false, error);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, error);
    // close can report a write error that was held back until then; an earlier error keeps its own
    // message.
    if (::close(fd) != 0 && ok) {
        error = std::string("cannot be written: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(file.c_str());  // no half a picture or half a dump under the name
    return ok;
}

void MakeFolderPrivate(const fs::path& dir) {
    struct stat st {};
    if (dir.empty() || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    // Only takes bits away: 0755 becomes 0700, while 0550 becomes 0500 and gains no write
    // permission.
    if ((st.st_mode & 0077) != 0) ::chmod(dir.c_str(), st.st_mode & 0700);
}

}  // namespace outpost
