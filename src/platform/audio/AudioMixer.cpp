#include "platform/audio/AudioMixer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/audio/AudioLog.h"
#include "platform/assets/AssetFile.h"
#include "platform/core/Excerpt.h"
#include "platform/core/JsonFile.h"

namespace outpost {

namespace fs = std::filesystem;

float ClipData::Seconds() const { return static_cast<float>(samples.size()) / AudioMixer::kSampleRate; }

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() { CloseDevice(); }

namespace {
void Callback(void* user, Uint8* stream, int len) {
    static_cast<AudioMixer*>(user)->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}
}  // namespace

bool AudioMixer::OpenDevice() {
    if (device_) return true;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        ownsSubsystem_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioMixer::CloseDevice() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
}

std::vector<float> AudioMixer::Synthesize(const std::string& wave, float frequency, float seconds, float volume,
                                          float attack, float release, float slide, uint32_t seed) {
    const size_t n = static_cast<size_t>(std::max(0.0f, seconds) * kSampleRate);
    std::vector<float> out(n);
    double phase = 0;
    uint32_t noise = seed ? seed : 0x9e3779b9u;
    float held = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const float f = std::max(1.0f, frequency + slide * t);
        phase += f / kSampleRate;
        const double p = phase - std::floor(phase);
        float s = 0;
        if (wave == "square")
            s = p < 0.5 ? 1.0f : -1.0f;
        else if (wave == "saw")
            s = static_cast<float>(2 * p - 1);
        else if (wave == "triangle")
            s = static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
        else if (wave == "noise") {
            // New value once per period, so the frequency colours the noise.
            if (p < f / kSampleRate) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                held = static_cast<float>(noise & 0xffff) / 32767.5f - 1.0f;
            }
            s = held;
        } else
            s = static_cast<float>(std::sin(2 * M_PI * p));
        float env = 1;
        if (attack > 0 && t < attack) env = t / attack;
        const float left = seconds - t;
        if (release > 0 && left < release) env = std::min(env, left / release);
        out[i] = s * env * volume;
    }
    return out;
}

std::vector<float> AudioMixer::SynthesizeDescription(const nlohmann::json& j, const std::string& file) {
    const auto fail = [&](const std::string& key, const std::string& what) -> void {
        throw JsonFileError(file + ": $." + key + " " + what, 0);
    };
    if (!j.is_object()) throw JsonFileError(file + ": a sound description is one object", 0);
    static const char* const kKeys[] = {"wave", "frequency", "duration", "volume", "attack", "release", "slide", "seed"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) ==
            std::end(kKeys))
            throw JsonFileError(file + ": $." + Excerpt(it.key()) + " is not a field of a sound description", 0);
    std::string wave = "sine";
    if (j.contains("wave")) {
        const nlohmann::json& w = j["wave"];
        if (!w.is_string() || (w != "sine" && w != "square" && w != "saw" && w != "triangle" && w != "noise"))
            fail("wave", "must be sine, square, saw, triangle or noise");
        wave = w.get<std::string>();
    }
    // A number of the description within [lo, hi], or its default when it is not given.
    const auto number = [&](const char* key, double fallback, double lo, double hi) -> float {
        if (!j.contains(key)) return static_cast<float>(fallback);
        const nlohmann::json& v = j[key];
        if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi))
            fail(key, fmt::format("must be a number from {} to {}", lo, hi));
        return v.get<float>();
    };
    const float duration = number("duration", 0.2, 0, kMaxSoundSeconds);
    const float frequency = number("frequency", 440, 1, kSampleRate / 2.0);
    const float volume = number("volume", 0.5, 0, 1);
    const float attack = number("attack", 0.005, 0, duration);
    const float release = number("release", 0.05, 0, duration);
    const float slide = number("slide", 0, -1e5, 1e5);  // Hz a second
    uint32_t seed = 1;
    if (j.contains("seed")) {
        const nlohmann::json& v = j["seed"];
        if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX)
            fail("seed", "must be a whole number from 0 to 4294967295");
        seed = static_cast<uint32_t>(v.get<uint64_t>());
    }
    return Synthesize(wave, frequency, duration, volume, attack, release, slide, seed);
}

void AudioMixer::CheckSoundDescriptions() {
    if (assetsDir_.empty()) return;
    std::error_code ec;
    // Where the folder can be listed (not inside a phone's package): each description once.
    for (fs::directory_iterator it(assetsDir_ / "audio", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") Clip(it->path().stem().string());
}

std::shared_ptr<const ClipData> AudioMixer::LoadClip(const std::string& name) {
    auto clip = std::make_shared<ClipData>();
    clip->name = name;
    const fs::path wav = assetsDir_ / "audio" / (name + ".wav");
    const fs::path synth = assetsDir_ / "audio" / (name + ".json");
    std::string bytes, error;
    if (!assetsDir_.empty() && AssetFileExists(wav)) {
        SDL_AudioSpec wavFormat;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        if (!ReadAssetFile(wav, bytes, error)) {
            std::cerr << "outpost: cannot read sound " << wav.string() << ": " << error << "\n";
        } else if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, &wavFormat, &buf, &len)) {
            std::cerr << "outpost: cannot read sound " << wav.string() << ": " << SDL_GetError() << "\n";
        } else {
            SDL_AudioCVT cvt;
            if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, 1, kSampleRate) >= 0) {
                std::vector<Uint8> data(static_cast<size_t>(len) * std::max(1, cvt.len_mult));
                std::copy(buf, buf + len, data.begin());
                cvt.buf = data.data();
                cvt.len = static_cast<int>(len);
                if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
                    const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
                    clip->samples.resize(bytes / sizeof(float));
                    std::memcpy(clip->samples.data(), data.data(), clip->samples.size() * sizeof(float));
                }
            }
            SDL_FreeWAV(buf);
        }
        return clip;
    }
    if (!assetsDir_.empty() && AssetFileExists(synth)) {
        if (!ReadAssetFile(synth, bytes, error)) throw JsonFileError(synth.string() + ": " + error, 0);
        clip->samples = SynthesizeDescription(ParseJson(bytes, synth.string()), synth.string());
        return clip;
    }
    std::cerr << "outpost: no sound '" << name << "' (looked for audio/" << name << ".wav and .json); it plays silent\n";
    clip->samples.assign(kSampleRate, 0.0f);
    return clip;
}

std::shared_ptr<const ClipData> AudioMixer::Clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) it = clips_.emplace(name, LoadClip(name)).first;
    return it->second;
}

void AudioMixer::AddClip(const std::string& name, std::vector<float> samples) {
    auto clip = std::make_shared<ClipData>();
    clip->name = name;
    clip->samples = std::move(samples);
    clips_[name] = std::move(clip);
}

uint64_t AudioMixer::Play(const std::string& clipName, float volume, bool loop, double atTime) {
    if (clipName.empty()) return 0;
    auto clip = Clip(clipName);
    if (log_) log_->Add({clipName, atTime, volume, listenerVolume_});
    std::lock_guard lock(mutex_);
    Voice v;
    v.id = nextVoice_++;
    v.clip = std::move(clip);
    v.volume = volume;
    v.loop = loop;
    // The silent device never pulls samples, so old voices are dropped here instead.
    if (!device_ && voices_.size() > 64) voices_.erase(voices_.begin());
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

void AudioMixer::Stop(uint64_t voice) {
    std::lock_guard lock(mutex_);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
                  voices_.end());
}

void AudioMixer::StopAll() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}

size_t AudioMixer::VoiceCount() {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void AudioMixer::SetListenerVolume(float volume) { listenerVolume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioMixer::Mix(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(mutex_);
    const float listener = listenerVolume_;
    for (Voice& v : voices_) {
        const auto& s = v.clip->samples;
        if (s.empty()) {
            v.loop = false;
            v.position = 0;
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            if (v.position >= s.size()) {
                if (!v.loop) break;
                v.position = 0;
            }
            const float x = s[v.position++] * v.volume * listener;
            out[2 * i] += x;
            out[2 * i + 1] += x;
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.loop && v.position >= v.clip->samples.size(); }),
                  voices_.end());
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace outpost
