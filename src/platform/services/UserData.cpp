#include "platform/services/UserData.h"

#include <cstdlib>

#ifdef __ANDROID__
#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>
#endif

namespace outpost {

namespace fs = std::filesystem;

fs::path UserDataDir() {
#ifdef __ANDROID__
    // The app's internal storage: private to the app by the system's own rules.
    if (char* pref = SDL_GetPrefPath("", "outpost")) {
        fs::path dir(pref);
        SDL_free(pref);
        return dir;
    }
#endif
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "outpost";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "outpost";
    return fs::temp_directory_path() / "outpost";
}

}  // namespace outpost
