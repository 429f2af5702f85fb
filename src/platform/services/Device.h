#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/ScreenSurface.h"
#include "platform/core/Enum.h"

namespace outpost {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
}  // namespace outpost
OUTPOST_ENUM(outpost::NetworkReachability, NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork)

namespace outpost {

// What the game asks of the device and the app around it: network reachability, opening a
// web page, quitting, the analytics user identifier, and the screen it draws on.
class Device {
public:
    // Reads OUTPOST_NETWORK ("none", "carrier" or "local"; default local network) and
    // remembers where the user data lives. `headless`: nothing leaves the process.
    void Configure(const std::filesystem::path& userDataDir, bool headless);

    // Offscreen runs are windowless too: addresses are recorded, never opened.
    void SetHeadless(bool headless) { headless_ = headless; }

    NetworkReachability Reachability() const { return reachability_; }
    void SetReachability(NetworkReachability value) { reachability_ = value; }
    // "none", "carrier", "local" (and the enum's own names); false for anything else.
    bool SetReachability(const std::string& name);

    // Opens an http or https address in the system browser. Anything else (other schemes,
    // blanks, control characters) is refused and reported on stderr: the addresses come from
    // configuration files and must never become a command. Every accepted address is recorded.
    bool OpenURL(const std::string& url);
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }
    static bool IsWebAddress(const std::string& url);

    // The shell ends the run after the frame in which this was asked (the store commits first).
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // A random identifier made on first use and kept in the user data folder, so it stays the
    // same from run to run on this device.
    const std::string& AnalyticsUserId();

    // The drawing surface in pixels: the reference screen in headless runs, the window's
    // drawable size otherwise. UI scaling and camera rectangles follow it.
    Vec2 ScreenSize() const { return surface_.size; }
    void SetScreenSize(Vec2 pixels) { surface_.size = pixels; }
    ScreenSurface& Surface() { return surface_; }

private:
    std::filesystem::path userDataDir_;
    bool headless_ = true;
    NetworkReachability reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::vector<std::string> openedUrls_;
    bool quitRequested_ = false;
    std::string userId_;
    ScreenSurface surface_;
};

}  // namespace outpost
