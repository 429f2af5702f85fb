#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../TestWorld.h"
#include "hero/PlayerController.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"

namespace outpost::testing {
namespace {

// 32-bit float stereo WAV, for listening to the mix and measuring it with sox.
void WriteWav(const std::string& file, const std::vector<float>& samples) {
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * sizeof(float));
    f << "RIFF";
    u32(36 + data);
    f << "WAVEfmt ";
    u32(16), u16(3), u16(2), u32(AudioMixer::kSampleRate), u32(AudioMixer::kSampleRate * 8), u16(8), u16(32);
    f << "data";
    u32(data);
    f.write(reinterpret_cast<const char*>(samples.data()), data);
}

// A level-5 battle of the authored game mixed through the real mixer into a recording (the
// silent device mixes each frame's share): the timer, the march, and 12 s among the fighting.
class BattleMix : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
                     {"BuildMine", 1}, {"currentResourceBuildMine", 6}, {"BuildBarracks", 1},
                     {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2}, {"NumberWave", 5}})
                seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        world->audio.StartRecording();
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    size_t Now() const { return world->audio.RecordedFrames(); }
    // The energy of each ear over `seconds` from frame `from` of the recording.
    std::pair<double, double> Energy(size_t from, float seconds) const {
        double l = 0, r = 0;
        const size_t to = std::min(rec.size() / 2, from + static_cast<size_t>(seconds * AudioMixer::kSampleRate));
        for (size_t i = from; i < to; ++i) l += rec[2 * i] * rec[2 * i], r += rec[2 * i + 1] * rec[2 * i + 1];
        return {l, r};
    }
    bool Logged(const std::string& clip, double after) const {
        const auto& played = world->AppState<AudioLog>().played;
        return std::any_of(played.begin(), played.end(),
                           [&](const AudioLog::Entry& e) { return e.clip == clip && e.time >= after - 1e-6; });
    }

    TempDir dir;
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
    std::vector<float> rec;
};

TEST_F(BattleMix, ALevelFiveBattleStaysWithinFullScaleIsHeardInStereoAndEveryMomentSounds) {
    Seconds(2);
    // The moments a player must hear, one at a time, with a second of the level between them.
    struct Moment {
        const char* clip;
        std::function<void()> cause;
        size_t at = 0;
        double time = 0;
    };
    std::vector<Moment> moments = {
        {"ui_click", [&] { ASSERT_TRUE(UiSystem::Of(scene())->Click("Canvas/SkinsButton")); }},
        {"coin", [&] { hero->GetCoins(10); }},
        {"pickup", [&] { hero->GetResource(1); }},
        {"hurt", [&] { hero->GetDamage(1); }},
    };
    for (Moment& m : moments) {
        m.at = Now();
        m.time = scene().time.time;
        m.cause();
        Seconds(1);
        if (std::string(m.clip) == "ui_click") UiSystem::Of(scene())->Click("SkinsShop/Window/Close");
        Seconds(0.5f);
    }
    // A source in the world to the hero's right.
    SceneObject* probe = scene().CreateObject("Probe");
    probe->transform.localPosition = hero->transform().Position() + Vec3(8, 0, 0);
    auto* speaker = probe->AddComponent<AudioSource>();
    speaker->clip.name = "hurt";
        speaker->spatial = true;
    scene().Activate(*probe);
        const size_t probeAt = Now();
    speaker->Play();
        ASSERT_TRUE(speaker->IsPlaying());
        Seconds(40);  // the timer runs out, the armies march and meet
    // Into the thick of it, where every gun and explosion is near: the loudest the mix gets.
    hero->object().transform.SetPosition({0, 0, 50});
    hero->DamageResistance(1e9f);
    Seconds(12);
    rec = world->audio.TakeRecording();
    ASSERT_GT(rec.size(), static_cast<size_t>(2 * 44100 * 50));
    if (const char* file = std::getenv("OUTPOST_MIX_WAV")) WriteWav(file, rec);

    float peak = 0;
    size_t atCeiling = 0, sided = 0;
    for (size_t i = 0; i < rec.size(); ++i) {
        peak = std::max(peak, std::abs(rec[i]));
        atCeiling += std::abs(rec[i]) >= 0.999f ? 1 : 0;
        if (i % 2 == 0 && std::abs(rec[i] - rec[i + 1]) > 1e-3f) ++sided;
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(atCeiling, 0u) << "samples flattened at full scale";
    EXPECT_GT(sided, rec.size() / 2 / 100) << "the battle is heard the same in both ears";
    const auto [left, right] = Energy(probeAt, 0.15f);
    EXPECT_GT(right, 2 * left) << "a source on the right is not heard on the right";

    for (const Moment& m : moments) {
        EXPECT_TRUE(Logged(m.clip, m.time)) << m.clip << " was not played";
        const auto [l0, r0] = Energy(m.at - std::min<size_t>(m.at, 4410), 0.1f);
        const auto [l1, r1] = Energy(m.at, 0.1f);
        EXPECT_GT(l1 + r1, 1.5 * (l0 + r0) + 1e-4) << m.clip << " is not heard in the mix";
    }
}

}  // namespace
}  // namespace outpost::testing
