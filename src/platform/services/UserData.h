#pragma once

#include <filesystem>

namespace outpost {

// The folder that holds what the game keeps for the player: the preference store,
// analytics.jsonl, the analytics user id, the navigation mesh cache. On a phone it is the
// app's private storage (SDL_GetPrefPath); on the desktop $XDG_DATA_HOME/outpost, else
// ~/.local/share/outpost. Every path of user data is formed from this one function; the
// folders and files in it are made with platform/core/PrivateFiles.h.
std::filesystem::path UserDataDir();

}  // namespace outpost
