/*
 * Takes the place of the analytics and advertisement SDKs in a test world and offers small windows
 * that use them as the game does. The world owns the fakes, while a test keeps raw pointers to
 * read what was sent and to play the SDK's part. The scripted SDK logs commands as lines of text
 * and brings about no outcome by itself: a test fires loads, rewards and closes by hand. The probe
 * windows become usable in a scene once they are registered with its world.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "monetisation/AdsController.h"
#include "platform/core/Component.h"
#include "platform/app/World.h"
#include "platform/scene/Reflection.h"
#include "platform/services/AdsSdk.h"
#include "platform/services/AnalyticsSdk.h"

namespace outpost::testing {

// Keeps every reported event, and marks each "send now" in the same stream.
class RecordingAnalytics : public AnalyticsSdk {
public:
    struct Entry {
        std::string name;  // "" for a send-now mark
        AnalyticsParams params;
    };
    // Events and send-now marks share one list, so the place of a mark tells which events came
    // before it.
    std::vector<Entry> stream;

    void ReportEvent(const std::string& name, const AnalyticsParams& params) override {
        stream.push_back({name, params});
    }
    void SendEventsBuffer() override { stream.push_back({"", {}}); }

    // Returns copies without the marks, so the result stays valid when more is reported or the
    // stream is cleared.
    std::vector<Entry> Events() const {
        std::vector<Entry> out;
        for (const auto& e : stream)
            if (!e.name.empty()) out.push_back(e);
        return out;
    }
    // "video_ads_watch rewarded watched"-style lines of the ad events, for short assertions.
    std::vector<std::string> AdLines() const {
        std::vector<std::string> out;
        for (const auto& e : stream) {
            // A search from position 0 that must match at 0: only names that begin with the prefix
            // pass.
            if (e.name.rfind("video_ads_", 0) != 0) continue;
            // Each ad event must carry ad_type, placement and result as strings; std::get throws
            // when the value has another type.
            auto s = [&](const char* k) { return std::get<std::string>(*e.params.Find(k)); };
            out.push_back(e.name + " " + s("ad_type") + " " + s("placement") + " " + s("result"));
        }
        return out;
    }
    void Clear() { stream.clear(); }
};

// Puts a recording analytics SDK in the world in place of the file one; the world owns it.
inline RecordingAnalytics* InstallRecordingAnalytics(World& world) {
    auto rec = std::make_unique<RecordingAnalytics>();
    // Taken before the move empties rec. It is valid only while the world keeps this recorder.
    RecordingAnalytics* raw = rec.get();
    world.analytics = std::move(rec);
    return raw;
}

// An ad SDK whose answers the test sets and whose notifications the test fires.
class ScriptedAdsSdk : public AdsSdk {
public:
    std::vector<std::string> calls;
    // The answer to IsRewardedAdReady. Set it to false before a request to play the case with no
    // advertisement to show.
    bool ready = true;

    void SetSdkKey(const std::string& key) override {
        // Logs the length only, so the key does not show up in the output of a failed check.
        calls.push_back("SetSdkKey " + std::to_string(key.size()));
    }
    void SetUserId(const std::string& id) override {
        calls.push_back("SetUserId " + std::string(id.empty() ? "empty" : "set"));
    }
    void SetHasUserConsent(bool c) override {
        calls.push_back(std::string("SetHasUserConsent ") + (c ? "1" : "0"));
    }
    void InitializeSdk() override { calls.push_back("InitializeSdk"); }
    bool IsInitialized() const override { return true; }
    void LoadRewardedAd(const std::string& unit) override { calls.push_back("LoadRewardedAd " + unit); }
    bool IsRewardedAdReady(const std::string&) const override { return ready; }
    void ShowRewardedAd(const std::string& unit) override { calls.push_back("ShowRewardedAd " + unit); }
    void CreateBanner(const std::string& unit, BannerPosition p) override {
        // Each position other than BottomCenter is logged as top.
        calls.push_back("CreateBanner " + unit + (p == BannerPosition::BottomCenter ? " bottom" : " top"));
    }
    void ShowBanner(const std::string& unit) override { calls.push_back("ShowBanner " + unit); }
    void HideBanner(const std::string& unit) override { calls.push_back("HideBanner " + unit); }
    void SetBannerExtraParameter(const std::string& unit, const std::string& k,
                                 const std::string& v) override {
        calls.push_back("SetBannerExtraParameter " + unit + " " + k + "=" + v);
    }
    void SetBannerBackgroundColor(const std::string& unit, const Color& c) override {
        calls.push_back("SetBannerBackgroundColor " + unit + (c == Color{0, 0, 0, 1} ? " black" : " other"));
    }
    void ShowMediationDebugger() override { calls.push_back("ShowMediationDebugger"); }

    // Matches the start of a line, so "ShowBanner" counts every banner shown, while adding the
    // unit narrows it to that one.
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // The notifications as the SDK would deliver them.
    void Loaded(const std::string& u) { onRewardedAdLoaded.Emit(u, AdInfo{u, "Test"}); }
    void LoadFailed(const std::string& u) { onRewardedAdLoadFailed.Emit(u, AdError{204, "No fill"}); }
    void Clicked(const std::string& u) { onRewardedAdClicked.Emit(u, AdInfo{u, "Test"}); }
    void Hidden(const std::string& u) { onRewardedAdHidden.Emit(u, AdInfo{u, "Test"}); }
    void Reward(const std::string& u) {
        onRewardedAdReceivedReward.Emit(u, AdReward{"coins", 1}, AdInfo{u, "Test"});
    }
    void DisplayFailed(const std::string& u) {
        onRewardedAdDisplayFailed.Emit(u, AdError{-1, "x"}, AdInfo{u, "Test"});
    }
    void BannerLoaded(const std::string& u) { onBannerAdLoaded.Emit(u, AdInfo{u, "Test"}); }
};

// A window that pays with an advertisement by the game's claim convention: request, poll
// each frame, grant once; close through an interstitial request.
class ClaimWindowProbe : public Component {
public:
    std::string placement = "leveling_buildings";
    bool isClaimReward = false;
    bool isClaimInterReward = false;
    bool isOpen = true;
    int grants = 0;

    // The two claims exclude each other. With the interstitial claim cleared, an interstitial that
    // replaces a missing rewarded advertisement cannot close this window.
    void RequestReward() {
        isClaimReward = true;
        isClaimInterReward = false;
        AdsController::ShowRewardAD(world(), placement, false);
    }
    // Gives up a reward claim still unpaid and waits for the interstitial instead. The window
    // stays open until a later poll sees that it has finished.
    void CloseWindow() {
        isClaimReward = false;
        isClaimInterReward = true;
        AdsController::ShowInterstitial(world(), "close_buildings_window", false);
    }
    void OnFrame() override { CheckADAction(); }
    void CheckADAction() {
        // The gateway's answer can stay positive for many frames, so the window's own claim flag
        // decides whether this poll pays.
        if (AdsController::CheckClaimReward(world(), isClaimReward)) RewardLeveling();
        if (AdsController::CheckClaimInterReward(world(), isClaimInterReward)) {
            isClaimInterReward = false;
            isOpen = false;
        }
    }
    void RewardLeveling() {
        // Clearing the claim is what keeps the grant to one, since the next poll then asks with
        // false.
        isClaimReward = false;
        ++grants;
    }

    static void Reflect(Reflection<ClaimWindowProbe>& r) {
        r.Field("placement", &ClaimWindowProbe::placement);
        r.Method("RequestReward", &ClaimWindowProbe::RequestReward);
        r.Method("CloseWindow", &ClaimWindowProbe::CloseWindow);
    }
};

// A window that listens to the SDK itself, as game windows may: its listeners capture it
// and are owned by it. What it hears goes to the world's record and to its own fields.
struct HeardBySdkWindows {
    std::vector<std::string> heard;
};
class SdkListeningWindowProbe : public Component {
public:
    std::string title = "window";
    std::vector<std::string> heard;

    void OnStart() override {
        // The lambda holds a bare this, so the connection must not outlive the window. Ref(this)
        // names the window as its owner.
        world().ads->onRewardedAdLoaded.Connect(Ref(this), [this](const std::string& unit, const AdInfo&) {
            Hear("loaded " + unit);
        });
        world().ads->onRewardedAdHidden.Connect(Ref(this), [this](const std::string& unit, const AdInfo&) {
            Hear("hidden " + unit);
        });
    }
    void Hear(const std::string& what) {
        heard.push_back(what);
        // The world's record is kept apart from the window, so it can be read after the window is
        // gone, and the title tells several windows apart.
        world().AppState<HeardBySdkWindows>().heard.push_back(title + ": " + what);
    }

    static void Reflect(Reflection<SdkListeningWindowProbe>& r) { r.Field("title", &SdkListeningWindowProbe::title); }
};

// Call it before loading a scene: these names are the "type" strings the scene text uses.
inline void RegisterMonetisationProbes(World& w) {
    w.types.Register<ClaimWindowProbe>("ClaimWindowProbe");
    w.types.Register<SdkListeningWindowProbe>("SdkListeningWindowProbe");
}

}  // namespace outpost::testing
