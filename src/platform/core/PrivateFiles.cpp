#include "platform/core/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace outpost {

namespace fs = std::filesystem;

bool MakePrivateFolder(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    // The missing levels, nearest the root first.
    std::vector<fs::path> missing;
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
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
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
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    return fd;
}

}  // namespace outpost
