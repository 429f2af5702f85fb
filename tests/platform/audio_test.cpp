/*
 * Checks sound playback without an audio device, in two ways: by stepping the scene and asking the
 * sources whether they still play, and by calling the mixer directly and measuring the samples it
 * returns. Each play also leaves an entry in the world's audio log, which must stay bounded. The
 * fixture uses a clip of constant level, so expected peaks are plain products of the volumes. The
 * last test loads clips from files with a mixer of its own.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <fstream>

#include "../TestWorld.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"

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
