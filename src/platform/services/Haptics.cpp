/*
 * Opens the first SDL haptic device that can rumble and plays light taps on it, while the time of
 * each impact is recorded whether or not a device is open.
 */
#include "platform/services/Haptics.h"

#include <SDL2/SDL.h>

namespace outpost {

Haptics::~Haptics() { CloseDevice(); }

void Haptics::OpenDevice() {
    if (device_) return;
    // Only a subsystem started here is shut down again in CloseDevice; one already running is left
    // alone.
    if (SDL_WasInit(SDL_INIT_HAPTIC) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
        ownsSubsystem_ = true;
    }
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            device_ = h;
            return;
        }
        SDL_HapticClose(h);
    }
}

void Haptics::CloseDevice() {
    // The device is closed before its subsystem quits, and the cleared fields make a second call
    // do nothing.
    if (device_) SDL_HapticClose(static_cast<SDL_Haptic*>(device_));
    device_ = nullptr;
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    ownsSubsystem_ = false;
}

void Haptics::LightImpact(double atTime) {
    impacts_.push_back(atTime);
    // A light tap: a third of full strength for 30 ms, like a phone's light impact.
    if (device_) SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(device_), 0.3f, 30);
}

}  // namespace outpost
