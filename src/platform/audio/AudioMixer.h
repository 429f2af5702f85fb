#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/MathTypes.h"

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
// runs stay deterministic and tests can check what was heard. A recording on the silent device
// mixes each frame's share of samples into memory, for tests and tools to measure.
//
// The mix: a voice in the world is panned by where it stands across the listener's right axis
// and fades with its distance, silent past its range; at most kVoicesPerClip voices of one clip
// sound at once (a new one takes the place of the oldest); a voice that ducks (the win and lose
// stings) lowers every other voice while it plays; and a limiter on the output keeps every
// sample within full scale without clipping.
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

        static constexpr int kVoicesPerClip = 4;
    static constexpr float kDuckedGain = 0.3f;     // what the rest of the mix keeps under a sting
    static constexpr float kLimiterCeiling = 0.9f; // the output's peak never passes this

    // Where a voice sounds from: pan -1 (left) to 1 (right), gain 0 to 1.
    struct Placement {
        float pan = 0;
        float gain = 1;
    };
    struct PlayOptions {
        Placement placement;
        bool ducksOthers = false;
    };

    // The listener: where it stands and which way its right hand points (the screen's right).
    void SetListener(const Vec3& position, const Vec3& right);
    // A source at `position` heard from the listener: panned across the half-width
    // `panWidth`, full within `nearDistance`, falling off beyond it and silent at `range`.
    Placement Place(const Vec3& position, float range) const;
    static constexpr float kNearDistance = 6.0f;
    static constexpr float kPanWidth = 10.0f;

    // Starts a voice; returns its id (0 when nothing was started).
        uint64_t Play(const std::string& clip, float volume, bool loop, double atTime, const PlayOptions& options);
    uint64_t Play(const std::string& clip, float volume, bool loop, double atTime);
    void SetPlacement(uint64_t voice, Placement placement);
    void Stop(uint64_t voice);
    void StopAll();
    size_t VoiceCount();

    float ListenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float volume);

    // Mixes the next `frames` stereo frames into `out` (interleaved left/right) and advances
    // the voices. The device callback calls it; tests call it on the silent device.
        void Mix(float* out, int frames);

    // Recording on the silent device: from StartRecording on, Advance mixes that many seconds
    // into memory (the frame loop calls it with each frame's real time); TakeRecording hands
    // over the interleaved stereo samples mixed so far. Nothing is recorded with a device open.
    void StartRecording();
    bool Recording() const { return recording_; }
    void Advance(double seconds);
        std::vector<float> TakeRecording();
    size_t RecordedFrames() const { return recorded_.size() / 2; }

    // Builds a clip from a sound description of assets/audio (see AudioMixer.cpp): one tone, or a
    // piece of notes; throws JsonFileError naming the file and the field of one it cannot make.
    static std::vector<float> SynthesizeDescription(const nlohmann::json& description, const std::string& fileName);
    // The longest piece of notes (the music loops), in seconds.
    static constexpr float kMaxPieceSeconds = 120;
    static std::vector<float> Synthesize(const std::string& wave, float frequency, float seconds, float volume,
                                         float attack, float release, float slide, uint32_t seed);

private:
        struct Voice {
        uint64_t id = 0;
        std::shared_ptr<const ClipData> clip;
        size_t position = 0;
        float volume = 1;
        bool loop = false;
        Placement placement;
        bool ducksOthers = false;
    };
    std::shared_ptr<const ClipData> LoadClip(const std::string& name);

    std::filesystem::path assetsDir_;
    AudioLog* log_ = nullptr;
    std::map<std::string, std::shared_ptr<const ClipData>> clips_;
    std::mutex mutex_;  // the device callback runs on SDL's audio thread
    std::vector<Voice> voices_;
    uint64_t nextVoice_ = 1;
        float listenerVolume_ = 1;
    Vec3 listenerPosition_{0, 0, 0};
    Vec3 listenerRight_{1, 0, 0};
    float duck_ = 1;     // the gain of the voices under a sting, eased towards its target
    float limiter_ = 1;  // the output gain the limiter holds, released slowly towards 1
    bool recording_ = false;
    double recordDebt_ = 0;  // samples owed to the recording, fractions carried between frames
    std::vector<float> recorded_;
    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
};

}  // namespace outpost
