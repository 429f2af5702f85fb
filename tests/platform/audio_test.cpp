#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>


#include "../TestWorld.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/JsonFile.h"

namespace outpost::testing {
namespace {

// Returns the loudest absolute sample of the next frames, with two samples per frame. Mixing moves
// the voices forward, so a call also uses up playing time and can end a voice.
float Peak(AudioMixer& mixer, int frames) {
    std::vector<float> out(2 * frames);
    mixer.Mix(out.data(), frames);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    return peak;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        // Half a second of a constant level, so the mixed output is easy to read.
        world->audio.AddClip("beep", std::vector<float>(AudioMixer::kSampleRate / 2, 0.5f));
        world->scene().LoadFromString(R"({ "objects": [ { "name": "Speaker", "components": [
            { "type": "AudioSource", "clip": "beep", "volume": 0.8 } ] },
            { "name": "Engine", "components": [ { "type": "AudioSource", "clip": "beep", "loop": true } ] } ] })");
        speaker = world->scene().Find("Speaker")->GetComponent<AudioSource>();
        engine = world->scene().Find("Engine")->GetComponent<AudioSource>();
    }
    std::unique_ptr<World> world;
    AudioSource* speaker = nullptr;
    AudioSource* engine = nullptr;
};

TEST_F(AudioTest, TheSilentDeviceRecordsWhatPlayedAndForHowLong) {
    EXPECT_FALSE(world->audio.HasDevice());
    // Six steps of 0.05 s put the clock at 0.3 s, the time the log entry must show.
    Step(world->scene(), 6, 0.05f);
    speaker->Play();
    const auto& log = world->AppState<AudioLog>().played;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].clip, "beep");
    EXPECT_NEAR(log[0].time, 0.3, 1e-6);
    EXPECT_FLOAT_EQ(log[0].volume, 0.8f);
    EXPECT_TRUE(speaker->IsPlaying());
    Step(world->scene(), 9, 0.05f);
    EXPECT_TRUE(speaker->IsPlaying());   // 0.45 s of a 0.5 s clip
    Step(world->scene(), 2, 0.05f);
    EXPECT_FALSE(speaker->IsPlaying());  // played through
    engine->Play();
    // 2 s, four times the length of the clip.
    Step(world->scene(), 40, 0.05f);
    EXPECT_TRUE(engine->IsPlaying());    // loops until stopped
    engine->Stop();
    EXPECT_FALSE(engine->IsPlaying());
    // One entry for each Play call: the engine's repeated rounds add none.
    EXPECT_EQ(world->AppState<AudioLog>().played.size(), 2u);
}

TEST_F(AudioTest, TheLogOfWhatPlayedKeepsTheLatestAndStaysSmall) {
    // A session plays a sound for every shot: the log must not grow with the session.
    const size_t plays = 10 * AudioLog::kKept + 8;
    for (size_t i = 0; i < plays; ++i) {
        world->audio.SetListenerVolume(i % 2 ? 0.5f : 1.0f);
        speaker->Play();
        // Checked after each play. The log may grow past kKept for a while, but never beyond twice
        // that.
        ASSERT_LE(world->AppState<AudioLog>().played.size(), 2 * AudioLog::kKept) << i;
    }
    const auto& log = world->AppState<AudioLog>().played;
    ASSERT_GE(log.size(), AudioLog::kKept);
    EXPECT_FLOAT_EQ(log.back().listenerVolume, 0.5f);  // the last play, an odd one
    EXPECT_FLOAT_EQ(log[log.size() - 2].listenerVolume, 1.0f);
    EXPECT_EQ(log.back().clip, "beep");
}

TEST_F(AudioTest, ListenerVolumeScalesEverythingHeard) {
    struct Case {
        float listener;
        float peak;
    } cases[] = {{1, 0.4f}, {0.5f, 0.2f}, {0, 0}};
    for (const Case& c : cases) {
        // Ends the voice of the previous case, which could otherwise add to the peak measured
        // next.
        world->audio.StopAll();
        world->audio.SetListenerVolume(c.listener);
        speaker->Play();  // 0.5 x source volume 0.8 x listener
        EXPECT_NEAR(Peak(world->audio, 256), c.peak, 1e-5f) << c.listener;
        EXPECT_FLOAT_EQ(world->AppState<AudioLog>().played.back().listenerVolume, c.listener);
    }
    // A volume above 1 is cut to 1.
    world->audio.SetListenerVolume(3);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 1);
}

TEST_F(AudioTest, VoicesEndWithTheirClipAndStopWithTheirSource) {
    speaker->Play();
    engine->Play();
    EXPECT_EQ(world->audio.VoiceCount(), 2u);
    // Ten frames more than the clip has, so the one-shot is sure to reach its end.
    Peak(world->audio, AudioMixer::kSampleRate / 2 + 10);
    EXPECT_EQ(world->audio.VoiceCount(), 1u);  // the one-shot has played out, the loop goes on
    engine->object().SetActive(false);          // hiding a source silences it
    EXPECT_EQ(world->audio.VoiceCount(), 0u);
    EXPECT_EQ(Peak(world->audio, 64), 0);
}

TEST(AudioClipFiles, SynthesizedAndWavClipsLoadWithTheirLength) {
    TempDir assets;
    std::filesystem::create_directories(assets / "audio");
    {
        std::ofstream(assets / "audio" / "coin.json") << R"({ "wave": "square", "frequency": 880, "duration": 0.25, "volume": 0.5 })";
    }
    {
        // 0.1 s of 16-bit mono at 22050 Hz.
        const int n = 2205;
        std::vector<int16_t> pcm(n);
        for (int i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(10000 * std::sin(i * 0.1));
        const uint32_t data = n * 2, rate = 22050, byteRate = rate * 2;
        // Closed at the end of this block, before the mixer opens the file.
        std::ofstream f(assets / "audio" / "step.wav", std::ios::binary);
        // Writes the number's bytes as they lie in memory, which is the order a WAV file needs on
        // a little-endian machine.
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f << "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36. With 4410 bytes of samples that gives 4446.
        u32(36 + data);
        f << "WAVEfmt ";
        // In order: chunk size, PCM format, one channel, sample rate, bytes per second, bytes per
        // frame, bits per sample.
        u32(16), u16(1), u16(1), u32(rate), u32(byteRate), u16(2), u16(16);
        f << "data";
        u32(data);
        f.write(reinterpret_cast<const char*>(pcm.data()), data);
    }
    AudioMixer mixer;
    mixer.SetAssetsDir(assets.path());
    // Clips are asked for by bare name, whether the file is a .json description or a .wav
    // recording.
    auto coin = mixer.Clip("coin");
    EXPECT_NEAR(coin->Seconds(), 0.25f, 1e-3f);
    float peak = 0;
    for (float v : coin->samples) peak = std::max(peak, std::abs(v));
    // A square wave sits at its full level, so the peak equals the volume of 0.5 in the file.
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
    auto step = mixer.Clip("step");
    EXPECT_NEAR(step->Seconds(), 0.1f, 2e-3f);  // resampled to the mixer's rate
    // A missing sound plays as a second of silence rather than stopping the game.
    EXPECT_NEAR(mixer.Clip("nothing")->Seconds(), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace outpost::testing

namespace outpost::testing {
namespace {

// Left and right of the first `frames` mixed frames, each summed as energy.
struct Ears {
    double left = 0, right = 0;
};
Ears Listen(AudioMixer& mixer, int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    mixer.Mix(out.data(), frames);
    Ears e;
    for (int i = 0; i < frames; ++i) e.left += out[2 * i] * out[2 * i], e.right += out[2 * i + 1] * out[2 * i + 1];
    return e;
}

TEST(AudioMix, ASourceIsPannedToItsSideAndFadesWithDistanceToSilenceAtItsRange) {
    AudioMixer mixer;
    mixer.AddClip("tone", std::vector<float>(4410, 0.2f));
    mixer.SetListener({10, 0, 10}, {1, 0, 0});
        struct Case {
        Vec3 at;
        float range;
        float pan;                // expected
        float gainMin, gainMax;   // expected
    } cases[] = {
        {{10, 0, 10}, 40, 0, 1, 1},          // at the listener: centred, full
        {{20, 0, 10}, 40, 1, 0.4f, 0.65f},   // 10 m right: fully right, quieter
        {{5, 0, 10}, 40, -0.5f, 1, 1},       // 5 m left, within the near circle
        {{10, 0, 60}, 40, 0, 0, 0},          // beyond the range: silent
        {{10, 0, 22}, 14, 0, 0.05f, 0.3f},   // a loop's short range, near its edge
        {{10, 0, 40}, 14, 0, 0, 0},          // a loop across the field: silent
    };
    for (const Case& c : cases) {
        const AudioMixer::Placement p = mixer.Place(c.at, c.range);
        EXPECT_NEAR(p.pan, c.pan, 1e-4f) << c.at.x << "," << c.at.z;
        EXPECT_GE(p.gain, c.gainMin) << c.at.x << "," << c.at.z;
        EXPECT_LE(p.gain, c.gainMax) << c.at.x << "," << c.at.z;
    }
    // Nearer is never quieter.
    float last = 2;
    for (float d = 0; d < 45; d += 0.5f) {
        const float g = mixer.Place({10 + d, 0, 10}, 40).gain;
        EXPECT_LE(g, last + 1e-6f) << d;
        last = g;
    }
    // The pan reaches the ears: a voice on the right is heard on the right only.
    mixer.Play("tone", 1, false, 0, {mixer.Place({20, 0, 10}, 40), false});
    const Ears e = Listen(mixer, 2000);
    EXPECT_EQ(e.left, 0);
    EXPECT_GT(e.right, 0);
}

TEST(AudioMix, ACrowdOfOneClipIsHeardAsAFewVoicesAndTheOutputNeverPassesFullScale) {
    AudioMixer mixer;
    mixer.AddClip("shot", std::vector<float>(44100, 0.6f));
    for (int i = 0; i < 40; ++i) mixer.Play("shot", 1, false, 0);
    EXPECT_EQ(mixer.VoiceCount(), static_cast<size_t>(AudioMixer::kVoicesPerClip));
    // Four voices of 0.6 sum to 2.4: the limiter holds every sample under full scale, and no
    // sample is flattened at the ceiling for more than the first instant.
    std::vector<float> out(2 * 8192);
    mixer.Mix(out.data(), 8192);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, AudioMixer::kLimiterCeiling + 1e-6f);
    EXPECT_GT(peak, 0.5f);
    // A non-finite sample is dropped, not passed to the device.
    mixer.StopAll();
    mixer.AddClip("broken", std::vector<float>(100, std::nanf("")));
    mixer.Play("broken", 1, false, 0);
    mixer.Mix(out.data(), 100);
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(std::isfinite(out[i]));
}

TEST(AudioMix, AStingDucksTheRestOfTheMixWhileItPlays) {
    AudioMixer mixer;
    mixer.AddClip("battle", std::vector<float>(44100 * 2, 0.3f));
    mixer.AddClip("sting", std::vector<float>(44100 / 2, 0.0f));  // silent: only the duck is heard
    mixer.Play("battle", 1, true, 0);
    const Ears before = Listen(mixer, 4410);
    mixer.Play("sting", 1, false, 0, {{}, true});
    Listen(mixer, 4410);  // the duck falls
    const Ears under = Listen(mixer, 4410);
        Listen(mixer, 44100);  // the sting is over
    Listen(mixer, 44100);  // the battle has come back up
    const Ears after = Listen(mixer, 4410);
    EXPECT_NEAR(under.left / before.left, AudioMixer::kDuckedGain * AudioMixer::kDuckedGain, 0.01);
    EXPECT_NEAR(after.left / before.left, 1.0, 0.01);
}

TEST(AudioMix, APieceOfNotesIsMadeToItsLengthAndAMalformedOneIsRefused) {
    const auto piece = AudioMixer::SynthesizeDescription(nlohmann::json::parse(R"({ "duration": 1.0, "notes": [
        { "wave": "sine", "frequency": 440, "at": 0, "duration": 0.2, "volume": 0.5 },
        { "wave": "square", "frequency": 220, "at": 0.9, "duration": 0.2, "volume": 0.5 } ] })"), "piece.json");
    ASSERT_EQ(piece.size(), static_cast<size_t>(AudioMixer::kSampleRate));
    // The second note runs past the end and wraps round to the start, so a loop is seamless.
    auto energy = [&](float from, float to) {
        double e = 0;
        for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100); ++i) e += piece[i] * piece[i];
        return e;
    };
    EXPECT_GT(energy(0.0f, 0.1f), energy(0.12f, 0.18f));  // two notes at the start, one after
    EXPECT_GT(energy(0.12f, 0.18f), 0);
    EXPECT_EQ(energy(0.4f, 0.8f), 0);
    for (const char* bad : {R"({ "duration": 1, "notes": 3 })", R"({ "duration": 0, "notes": [] })",
                            R"({ "duration": 1, "notes": [ { "at": 2 } ] })", R"({ "duration": 1, "notes": [ 5 ] })",
                            R"({ "duration": 0.1, "notes": [ { "at": 0, "duration": 0.5 } ] })"})
        EXPECT_THROW(AudioMixer::SynthesizeDescription(nlohmann::json::parse(bad), "piece.json"), JsonFileError) << bad;
}

}  // namespace
}  // namespace outpost::testing
