#pragma once

#include <vector>

namespace outpost {

// The device's vibration. The game asks for one thing only: a short, light impact. Every
// impact is recorded (tests and the dump read it); a rumble device, when there is one and the
// run is not headless, also plays it.
class Haptics {
public:
    Haptics() = default;
    ~Haptics();
    Haptics(const Haptics&) = delete;
    Haptics& operator=(const Haptics&) = delete;

    // Opens the first rumble device, if any. Never called in headless runs.
    void OpenDevice();
    void CloseDevice();
    bool HasDevice() const { return device_ != nullptr; }

    void LightImpact(double atTime = 0);
    int ImpactCount() const { return static_cast<int>(impacts_.size()); }
    const std::vector<double>& Impacts() const { return impacts_; }

private:
    void* device_ = nullptr;  // SDL_Haptic
    bool ownsSubsystem_ = false;
    std::vector<double> impacts_;
};

}  // namespace outpost
