/*
 * Keeps the device's network state, opens web addresses and supplies a lasting analytics id.
 * Configure comes first: it sets the folder where the id is stored and the headless flag that
 * stops OpenURL from launching anything. Without a folder the id lives only as long as the Device.
 */
#include "platform/services/Device.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

#include "platform/core/PrivateFiles.h"

namespace outpost {

namespace fs = std::filesystem;

void Device::Configure(const fs::path& userDataDir, bool headless) {
    userDataDir_ = userDataDir;
    headless_ = headless;
    if (const char* env = std::getenv("OUTPOST_NETWORK"); env && *env) {
        if (!SetReachability(std::string(env)))
            std::cerr << "outpost: OUTPOST_NETWORK='" << env << "' is not none, carrier or local; using local\n";
    }
}

// Each return assigns and then yields true through the comma operator; an unknown name leaves the
// current state as it was.
bool Device::SetReachability(const std::string& name) {
    if (name == "none") return (reachability_ = NetworkReachability::NotReachable), true;
    if (name == "carrier") return (reachability_ = NetworkReachability::ReachableViaCarrierDataNetwork), true;
    if (name == "local") return (reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork), true;
    if (auto v = EnumParse<NetworkReachability>(name)) return (reachability_ = *v), true;
    return false;
}

bool Device::IsWebAddress(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // Unsigned, so bytes from 0x80 up pass; as negative signed values they would fall under the
    // 0x20 test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return true;
}

bool Device::OpenURL(const std::string& url) {
    if (!IsWebAddress(url)) {
        std::cerr << "outpost: refusing to open '" << url << "': only http and https addresses are opened\n";
        return false;
    }
    // Recorded before the attempt, so the list also holds addresses that headless runs skip or SDL
    // fails to open.
    openedUrls_.push_back(url);
    if (!headless_ && SDL_OpenURL(url.c_str()) != 0) {
        std::cerr << "outpost: could not open " << url << ": " << SDL_GetError() << "\n";
        return false;
    }
    return true;
}

const std::string& Device::AnalyticsUserId() {
    if (!userId_.empty()) return userId_;
    const fs::path file = userDataDir_.empty() ? fs::path() : userDataDir_ / "analytics-user-id";
    // The identifier ties analytics to this device: owner-only, like the rest of the user data.
    int fd = -1;
    if (!file.empty()) {
        std::error_code ec;
        MakePrivateFolder(userDataDir_, ec);
        fd = OpenPrivateFile(file, O_RDWR | O_CREAT);
        if (fd < 0) std::cerr << "outpost: cannot keep the analytics user id in " << file.string() << ": "
                              << std::strerror(errno) << "\n";
    }
    if (fd >= 0) {
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
        const std::string id = text.substr(0, text.find('\n'));
        // 16 bytes make 32 hex digits plus 4 dashes, 36 characters. Only the length is checked;
        // any other first line, or an empty new file, leads to a fresh id.
        if (id.size() == 36) {
            ::close(fd);
            return userId_ = id;
        }
    }
    // A version-4 UUID: the form analytics back ends expect of a device identifier.
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(gen() & 0xff);
    // Fixes the version and variant bits and keeps the rest random: 0xa7 in byte 6 becomes 0x47,
    // and 0xff in byte 8 becomes 0xbf.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[b[i] >> 4];
        id += hex[b[i] & 15];
    }
    // Set before the write, so a failed save still leaves one id for the whole run.
    userId_ = id;
    if (fd >= 0) {
        const std::string line = id + "\n";
        // Truncating first removes the tail of a longer old text. The write names offset 0 because
        // the read above has moved the file position.
        const bool ok = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, line.data(), line.size(), 0) ==
                                                       static_cast<ssize_t>(line.size());
        if (!ok) std::cerr << "outpost: cannot keep the analytics user id in " << file.string() << ": "
                           << std::strerror(errno) << "\n";
        ::close(fd);
    }
    return userId_;
}

}  // namespace outpost
