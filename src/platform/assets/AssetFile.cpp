#include "platform/assets/AssetFile.h"

#include <memory>

#include <SDL_rwops.h>

namespace outpost {

namespace {

struct RWopsCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

}  // namespace

bool ReadAssetFile(const std::filesystem::path& file, std::string& bytes, std::string& error, size_t maxBytes) {
    bytes.clear();
    std::unique_ptr<SDL_RWops, RWopsCloser> rw(SDL_RWFromFile(file.string().c_str(), "rb"));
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
    SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
    if (!rw) return false;
    SDL_RWclose(rw);
    return true;
}

}  // namespace outpost
