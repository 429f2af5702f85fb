#include "platform/assets/AssetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <SDL_rwops.h>

namespace outpost {

namespace {

struct RWopsCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a file";
}

// A file of the file system, opened only once it is known to be a regular file: opening a
// FIFO would wait for a writer for ever, and a folder or a device is no asset. Null with
// `error` said when it is there but cannot be read; null with `error` empty when there is no
// such file in the file system (on a phone it may still be one of the packaged assets).
SDL_RWops* OpenRegular(const std::filesystem::path& file, std::string& error) {
    error.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) error = std::string("cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::string("is ") + KindOf(st.st_mode) + ", not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* fp = ::fdopen(fd, "rb");
    if (!fp) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(fp, SDL_TRUE);
    if (!rw) {
        error = std::string("cannot be read: ") + SDL_GetError();
        std::fclose(fp);
    }
    return rw;
}

}  // namespace

bool ReadAssetFile(const std::filesystem::path& file, std::string& bytes, std::string& error, size_t maxBytes) {
    bytes.clear();
    std::unique_ptr<SDL_RWops, RWopsCloser> rw(OpenRegular(file, error));
    if (!rw && !error.empty()) return false;
    if (!rw) rw.reset(SDL_RWFromFile(file.string().c_str(), "rb"));  // a packaged asset, or nothing
    if (!rw) {
        error = std::string("cannot be read: ") + SDL_GetError();
        return false;
    }
    // The size is a hint (a pipe or a compressed asset may not know it); reading goes on to
    // the end either way, and stops once past the limit.
    const Sint64 size = SDL_RWsize(rw.get());
    if (size > 0 && static_cast<uint64_t>(size) > maxBytes) {
        error = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    char chunk[64 * 1024];
    for (;;) {
        const size_t got = SDL_RWread(rw.get(), chunk, 1, sizeof chunk);
        if (got == 0) break;
        if (bytes.size() + got > maxBytes) {
            bytes.clear();
            error = "is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        bytes.append(chunk, got);
    }
    return true;
}

bool AssetFileExists(const std::filesystem::path& file) {
    // Something in the file system is there, whatever it is (ReadAssetFile says what is wrong
    // with it); opening it to see could wait for ever on a FIFO.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) return true;
    SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
    if (!rw) return false;
    SDL_RWclose(rw);
    return true;
}

}  // namespace outpost
