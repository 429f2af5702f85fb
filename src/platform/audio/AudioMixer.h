#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace outpost {

struct AudioLog;

// Decoded sound: mono float samples at the mixer's rate.
struct ClipData {
    std::string name;
    std::vector<float> samples;
    float Seconds() const;
};

// The sound output of the app: clips by name (a WAV file under assets/audio, or a sound
// synthesized at load from a JSON description there), voices that play them, and the global
// listener volume. Without an audio device (headless, offscreen, or no device at all) the
// mixer is a silent device: it mixes nothing out loud but records every play in the log, so
// runs stay deterministic and tests can check what was heard.
class AudioMixer {
public:
    static constexpr int kSampleRate = 44100;

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void SetAssetsDir(const std::filesystem::path& dir) { assetsDir_ = dir; }
    void SetLog(AudioLog* log) { log_ = log; }

    // Opens the default SDL output. Returns false (and stays silent) when there is none.
    bool OpenDevice();
    void CloseDevice();
    bool HasDevice() const { return device_ != 0; }

    // The clip of that name, loaded on first use; a clip that cannot be found or decoded is
    // reported once and plays as one second of silence. A sound description (audio/NAME.json)
    // that is not a sound throws JsonFileError naming the file and the field: it is a damaged
    // asset, like a bad scene.
    std::shared_ptr<const ClipData> Clip(const std::string& name);
    // At start-up: loads every sound description of the assets' audio folder, so that a bad
    // one stops the game at once (JsonFileError) rather than at its first play.
    void CheckSoundDescriptions();

    // The longest sound a description may make, in seconds, and the limits of its numbers.
    static constexpr float kMaxSoundSeconds = 30;
    void AddClip(const std::string& name, std::vector<float> samples);

    // Starts a voice; returns its id (0 when nothing was started).
    uint64_t Play(const std::string& clip, float volume, bool loop, double atTime);
    void Stop(uint64_t voice);
    void StopAll();
    size_t VoiceCount();

    float ListenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float volume);

    // Mixes the next `frames` stereo frames into `out` (interleaved left/right) and advances
    // the voices. The device callback calls it; tests call it on the silent device.
    void Mix(float* out, int frames);

    // Builds a clip from a synthesis description, read from JSON by SynthesizeDescription:
    //   {"wave": "noise", "frequency": 2400, "duration": 0.07, "volume": 0.3, "attack": 0.001,
    //    "release": 0.05, "slide": -9000, "seed": 31}
    static std::vector<float> SynthesizeDescription(const nlohmann::json& description, const std::string& fileName);
    static std::vector<float> Synthesize(const std::string& wave, float frequency, float seconds, float volume,
                                         float attack, float release, float slide, uint32_t seed);

private:
    struct Voice {
        uint64_t id = 0;
        std::shared_ptr<const ClipData> clip;
        size_t position = 0;
        float volume = 1;
        bool loop = false;
    };
    std::shared_ptr<const ClipData> LoadClip(const std::string& name);

    std::filesystem::path assetsDir_;
    AudioLog* log_ = nullptr;
    std::map<std::string, std::shared_ptr<const ClipData>> clips_;
    std::mutex mutex_;  // the device callback runs on SDL's audio thread
    std::vector<Voice> voices_;
    uint64_t nextVoice_ = 1;
    float listenerVolume_ = 1;
    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
};

}  // namespace outpost
