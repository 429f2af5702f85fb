/*
 * Turns wav files and JSON tone descriptions into mono float clips, and mixes the voices that play
 * them into one limited stereo stream. Play fetches a clip through the cache, which loads it on
 * first use, and appends a voice; Mix then advances the voices and drops the finished ones. Mix is
 * driven by SDL's audio thread while a device is open, or by Advance while recording without one.
 * The mutex guards the voice list the two sides share; the clip cache is used outside it, so the
 * calls that reach the cache must stay on one thread.
 */
#include "platform/audio/AudioMixer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/audio/AudioLog.h"
#include "platform/assets/AssetFile.h"
#include "platform/core/Excerpt.h"
#include "platform/core/JsonFile.h"

namespace outpost {

namespace fs = std::filesystem;

// Clips are mono at the mixer's rate, so the sample count alone gives the length; an empty clip
// lasts 0 seconds.
float ClipData::Seconds() const { return static_cast<float>(samples.size()) / AudioMixer::kSampleRate; }

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() { CloseDevice(); }

namespace {
void Callback(void* user, Uint8* stream, int len) {
    // SDL gives the length in bytes and Mix wants stereo frames of two floats: 8192 bytes are 1024
    // frames.
    static_cast<AudioMixer*>(user)->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}
}  // namespace

// Calling it again while a device is open changes nothing. The audio subsystem is marked as owned
// only when it was started here, so closing never shuts it down under other code that had it
// running.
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
    // No format changes are allowed, so SDL converts for the hardware itself and the callback gets
    // exactly the stereo floats asked for; `have` needs no look.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return false;
    }
    // SDL opens a device paused; the callback starts to run from here on.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// The device goes first: SDL lets no callback run once it is closed, and the callback holds a
// pointer to this mixer, so the destructor relies on it. Clearing both fields makes a second call
// harmless.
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
    // The noise generator shifts and xors its own value, so a seed of 0 would give 0 for ever; a
    // fixed constant takes its place.
    uint32_t noise = seed ? seed : 0x9e3779b9u;
    float held = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const float f = std::max(1.0f, frequency + slide * t);
        // The phase is summed step by step rather than computed as frequency times time, so a
        // sliding frequency bends the wave without jumps. The floor of 1 Hz above keeps a long
        // downward slide from running the phase backwards.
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
                // Maps the low 16 bits onto -1 to 1: 0 gives -1 and 65535 gives 65535 / 32767.5 -
                // 1 = 1.
                held = static_cast<float>(noise & 0xffff) / 32767.5f - 1.0f;
            }
            s = held;
        } else
            s = static_cast<float>(std::sin(2 * M_PI * p));
        float env = 1;
        if (attack > 0 && t < attack) env = t / attack;
        const float left = seconds - t;
        // Where attack and release overlap in a short tone, the lower of the two wins. With 0.2
        // seconds and a release of 0.05, the sample at 0.175 has 0.025 left and plays at half
        // level.
        if (release > 0 && left < release) env = std::min(env, left / release);
        out[i] = s * env * volume;
    }
    return out;
}

namespace {

// One tone of a sound description, its fields checked: `where` names it in the file ("$." for
// a whole description, "$.notes[3]." for a note of a piece), and a note may say where it
// starts ("at"). Throws JsonFileError naming the file and the field.
std::vector<float> Tone(const nlohmann::json& j, const std::string& file, const std::string& where, bool isNote) {
    const auto fail = [&](const std::string& key, const std::string& what) -> void {
        throw JsonFileError(file + ": " + where + key + " " + what, 0);
    };
    if (!j.is_object()) throw JsonFileError(file + ": " + where + " a sound is one object", 0);
    static const char* const kKeys[] = {"wave", "frequency", "duration", "volume", "attack", "release", "slide", "seed"};
    // An unknown key is an error, so a misspelt field cannot quietly fall back to its default.
    // "at" passes only for a note; the caller reads and checks it.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!(isNote && it.key() == "at") &&
            std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) ==
                std::end(kKeys))
            throw JsonFileError(file + ": " + where + Excerpt(it.key()) + " is not a field of a sound description", 0);
    std::string wave = "sine";
    if (j.contains("wave")) {
        const nlohmann::json& w = j["wave"];
        if (!w.is_string() || (w != "sine" && w != "square" && w != "saw" && w != "triangle" && w != "noise"))
            fail("wave", "must be sine, square, saw, triangle or noise");
        wave = w.get<std::string>();
    }
    // A number of the description within [lo, hi], or its default when it is not given.
    const auto number = [&](const char* key, double fallback, double lo, double hi) -> float {
        // The default is returned without the range check, which applies to given values only.
        if (!j.contains(key)) return static_cast<float>(fallback);
        const nlohmann::json& v = j[key];
        if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi))
            fail(key, fmt::format("must be a number from {} to {}", lo, hi));
        return v.get<float>();
    };
    // Duration is read first because it is the upper limit for a given attack or release.
    const float duration = number("duration", 0.2, 0, AudioMixer::kMaxSoundSeconds);
    // Half the sample rate is the highest frequency that samples at this rate can carry.
    const float frequency = number("frequency", 440, 1, AudioMixer::kSampleRate / 2.0);
    const float volume = number("volume", 0.5, 0, 1);
    const float attack = number("attack", 0.005, 0, duration);
    const float release = number("release", 0.05, 0, duration);
    const float slide = number("slide", 0, -1e5, 1e5);  // Hz a second
    uint32_t seed = 1;
    if (j.contains("seed")) {
        const nlohmann::json& v = j["seed"];
        // Negative numbers and fractions are not stored as unsigned by the JSON library, so they
        // fail here before the conversion.
        if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX)
            fail("seed", "must be a whole number from 0 to 4294967295");
        seed = static_cast<uint32_t>(v.get<uint64_t>());
    }
    return AudioMixer::Synthesize(wave, frequency, duration, volume, attack, release, slide, seed);
}

}  // namespace

// A description is one tone ({"wave", "frequency", "duration", "volume", "attack", "release",
// "slide", "seed"}), or a piece of "duration" seconds (at most kMaxPieceSeconds) made of
// "notes", each a tone that starts "at" a time; notes past the end wrap round to its start,
// so a loop plays seamlessly.
std::vector<float> AudioMixer::SynthesizeDescription(const nlohmann::json& j, const std::string& file) {
    if (!j.is_object()) throw JsonFileError(file + ": a sound description is one object", 0);
    if (!j.contains("notes")) return Tone(j, file, "$.", false);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "notes" && it.key() != "duration")
            throw JsonFileError(file + ": $." + Excerpt(it.key()) + " is not a field of a piece of notes", 0);
    const nlohmann::json& notes = j.at("notes");
    if (!notes.is_array()) throw JsonFileError(file + ": $.notes must be a list of notes", 0);
    const nlohmann::json* d = j.contains("duration") ? &j["duration"] : nullptr;
    if (d && (!d->is_number() || !(d->get<double>() > 0 && d->get<double>() <= kMaxPieceSeconds)))
        throw JsonFileError(file + fmt::format(": $.duration of a piece must be a number above 0, at most {}",
                                               kMaxPieceSeconds), 0);
    const float seconds = d ? d->get<float>() : 1.0f;
    std::vector<float> out(static_cast<size_t>(seconds * kSampleRate));
    // A duration shorter than one sample leaves no buffer, and the wrap below would then divide by
    // zero.
    if (out.empty()) return out;
    for (size_t k = 0; k < notes.size(); ++k) {
        const nlohmann::json& n = notes[k];
        const std::string where = fmt::format("$.notes[{}].", k);
        // Tone runs before "at" is looked up, so by then the note is known to be an object.
        const std::vector<float> tone = Tone(n, file, where, true);
        const nlohmann::json* at = n.contains("at") ? &n["at"] : nullptr;
        if (at && (!at->is_number() || !(at->get<double>() >= 0 && at->get<double>() < seconds)))
            throw JsonFileError(file + ": " + where + "at must be a time inside the piece", 0);
        // A tone longer than the piece would wrap onto itself.
        if (tone.size() > out.size()) throw JsonFileError(file + ": " + where + "duration is longer than the piece", 0);
        const size_t start = static_cast<size_t>((at ? at->get<float>() : 0.0f) * kSampleRate);
        // In a piece of 1 second, a note at 0.9 that lasts 0.2 puts its second half on the first
        // 0.1 seconds. Notes are added without a limit here; the limiter in Mix holds down the
        // peaks.
        for (size_t i = 0; i < tone.size(); ++i) out[(start + i) % out.size()] += tone[i];
    }
    return out;
}

// Loads through the cache, so a broken description throws here rather than when it is first
// played, and the good ones stay loaded. A folder that cannot be listed ends the loop without an
// error.
void AudioMixer::CheckSoundDescriptions() {
    if (assetsDir_.empty()) return;
    std::error_code ec;
    // Where the folder can be listed (not inside a phone's package): each description once.
    for (fs::directory_iterator it(assetsDir_ / "audio", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") Clip(it->path().stem().string());
}

// A wav wins over a description of the same name. The failures differ: an unreadable wav is
// reported and gives an empty clip, a bad description throws, and a name with neither file gives
// one second of silence.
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
            // Everything becomes mono floats at the mixer's rate, so Mix can step through any clip
            // one sample per frame.
            if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, 1, kSampleRate) >= 0) {
                // SDL converts in place, so the buffer must hold the largest intermediate size,
                // which is the source length times len_mult.
                std::vector<Uint8> data(static_cast<size_t>(len) * std::max(1, cvt.len_mult));
                std::copy(buf, buf + len, data.begin());
                cvt.buf = data.data();
                cvt.len = static_cast<int>(len);
                if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
                    // When no conversion was needed, len_cvt was never filled in and the source
                    // length counts. For example, 1000 bytes of 16-bit mono at the same rate
                    // become 2000 bytes, or 500 floats.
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
    // LoadClip runs before anything is inserted, so one that throws leaves no entry and the next
    // call tries again. A missing sound is cached as silence and so reported once.
    if (it == clips_.end()) it = clips_.emplace(name, LoadClip(name)).first;
    return it->second;
}

void AudioMixer::AddClip(const std::string& name, std::vector<float> samples) {
    auto clip = std::make_shared<ClipData>();
    clip->name = name;
    clip->samples = std::move(samples);
    // Replaces a clip of the same name for later plays; voices already playing hold the old clip
    // by shared pointer and finish with it.
    clips_[name] = std::move(clip);
}

void AudioMixer::SetListener(const Vec3& position, const Vec3& right) {
    listenerPosition_ = position;
    const float len = glm::length(right);
    // A zero or NaN axis falls back to +x, so the pan never divides by zero.
    listenerRight_ = len > 1e-6f ? right / len : Vec3(1, 0, 0);
}

AudioMixer::Placement AudioMixer::Place(const Vec3& position, float range) const {
    const Vec3 d = position - listenerPosition_;
    Placement p;
    p.pan = std::clamp(glm::dot(d, listenerRight_) / kPanWidth, -1.0f, 1.0f);
    const float distance = glm::length(d);
    // Written as a negation so that a NaN range is caught too. The result lies just beyond the
    // near circle, which keeps the divisor of the falloff above zero.
    if (!(range > kNearDistance)) range = kNearDistance * 1.01f;
    if (distance <= kNearDistance) return p;
    if (distance >= range || !std::isfinite(distance)) {
        p.gain = 0;
        return p;
    }
    // Inverse distance from the near circle, eased to silence at the range so nothing pops.
    const float edge = 1 - (distance - kNearDistance) / (range - kNearDistance);
    // Equals 1 at the near circle and 0 at the range. At three times the near distance with a
    // range of five times, edge is 0.5 and the gain is 1/3 * 0.707, about 0.24.
    p.gain = kNearDistance / distance * std::sqrt(edge);
    return p;
}

uint64_t AudioMixer::Play(const std::string& clipName, float volume, bool loop, double atTime) {
    return Play(clipName, volume, loop, atTime, PlayOptions{});
}

uint64_t AudioMixer::Play(const std::string& clipName, float volume, bool loop, double atTime,
                          const PlayOptions& options) {
    if (clipName.empty()) return 0;
    // Fetched before the lock is taken, so reading and decoding a file never keeps the audio
    // callback waiting.
    auto clip = Clip(clipName);
    if (log_) log_->Add({clipName, atTime, volume, listenerVolume_});
    std::lock_guard lock(mutex_);
    Voice v;
    v.id = nextVoice_++;
    v.clip = std::move(clip);
    v.volume = volume;
    v.loop = loop;
    v.placement = options.placement;
    v.ducksOthers = options.ducksOthers;
    // A crowd of one clip (forty rifles) is heard as a few: the oldest gives way.
    int same = 0;
    // Voices are appended and erased in order, so the first match is the one that started
    // earliest.
    auto oldest = voices_.end();
    for (auto it = voices_.begin(); it != voices_.end(); ++it) {
        if (it->clip->name != clipName) continue;
        if (++same == 1) oldest = it;
    }
    if (same >= kVoicesPerClip) voices_.erase(oldest);
    // The silent device never pulls samples, so old voices are dropped here instead.
    if (!device_ && !recording_ && voices_.size() > 64) voices_.erase(voices_.begin());
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

// An id whose voice has already ended matches nothing, so callers may keep moving a sound without
// asking whether it still plays.
void AudioMixer::SetPlacement(uint64_t voice, Placement placement) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == voice) v.placement = placement;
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

// Finished voices leave the list only when Mix runs, so without a device or recording the count
// still includes them.
size_t AudioMixer::VoiceCount() {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void AudioMixer::SetListenerVolume(float volume) { listenerVolume_ = std::clamp(volume, 0.0f, 1.0f); }

// Fills `frames` interleaved left and right pairs. It holds the lock for the whole mix, so a Play
// or Stop from another thread takes effect between blocks.
void AudioMixer::Mix(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(mutex_);
    const float listener = listenerVolume_;
    const bool stingPlaying = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) {
        return v.ducksOthers && (v.loop || v.position < v.clip->samples.size());
    });
    // The duck falls in about 50 ms and comes back up in about half a second.
    const float duckTarget = stingPlaying ? kDuckedGain : 1.0f;
    const float duckRate = duckTarget < duck_ ? 1.0f / (0.05f * kSampleRate) : 1.0f / (0.5f * kSampleRate);
    // One curve is worked out per block so that all ducked voices dip together, sample by sample;
    // `duck_` carries the level into the next block. Voices that duck others skip the curve.
    std::vector<float> duckCurve(static_cast<size_t>(std::max(frames, 0)));
    for (float& d : duckCurve) {
        duck_ += std::clamp(duckTarget - duck_, -duckRate, duckRate);
        d = duck_;
    }
    for (Voice& v : voices_) {
        const auto& s = v.clip->samples;
        // Nothing can be read from an empty clip. Clearing the loop flag lets the erase below
        // remove the voice, which would otherwise stay for ever.
        if (s.empty()) {
            v.loop = false;
            v.position = 0;
            continue;
        }
        // Balance panning: the centre keeps the full level in both ears.
        const float pan = std::clamp(v.placement.pan, -1.0f, 1.0f);
        const float gain = v.volume * listener * std::clamp(v.placement.gain, 0.0f, 1.0f);
        // With a pan of 0.5 the left ear gets half the gain and the right ear all of it; at -1 the
        // right ear is silent.
        const float left = gain * std::min(1.0f, 1.0f - pan), right = gain * std::min(1.0f, 1.0f + pan);
        for (int i = 0; i < frames; ++i) {
            // Checked before each read, so a loop that ended exactly on the block's edge wraps in
            // the next block, and a one-shot stops and leaves the rest of the block to the others.
            if (v.position >= s.size()) {
                if (!v.loop) break;
                v.position = 0;
            }
            const float x = s[v.position++] * (v.ducksOthers ? 1.0f : duckCurve[static_cast<size_t>(i)]);
            out[2 * i] += x * left;
            out[2 * i + 1] += x * right;
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.loop && v.position >= v.clip->samples.size(); }),
                  voices_.end());
    // The limiter: a peak above the ceiling lowers the gain at once, so no sample passes it;
    // the gain then recovers over about a quarter of a second.
        const float release = 1.0f - std::exp(-1.0f / (0.25f * kSampleRate));
    for (int i = 0; i < frames; ++i) {
        float& l = out[2 * i];
        float& r = out[2 * i + 1];
        limiter_ += (1.0f - limiter_) * release;
        const float peak = std::max(std::abs(l), std::abs(r)) * limiter_;
        // Skipping the gain update keeps a NaN or infinite sample out of `limiter_`, where it
        // would spoil every later block.
        if (!std::isfinite(peak)) {
            l = r = 0;
            continue;
        }
        // With the gain at 1 and a peak of twice the ceiling, the gain drops to 0.5 and this very
        // sample lands on the ceiling. Both ears share the gain, so the balance holds; the clamps
        // only catch rounding.
        if (peak > kLimiterCeiling) limiter_ *= kLimiterCeiling / peak;
        l = std::clamp(l * limiter_, -kLimiterCeiling, kLimiterCeiling);
        r = std::clamp(r * limiter_, -kLimiterCeiling, kLimiterCeiling);
    }
}

void AudioMixer::StartRecording() {
    recording_ = true;
    recordDebt_ = 0;
    recorded_.clear();
}

void AudioMixer::Advance(double seconds) {
    // With a device open the callback already pulls from Mix, and a second caller would move the
    // voices on twice as fast.
    if (!recording_ || device_ || !(seconds > 0)) return;
    recordDebt_ += seconds * kSampleRate;
    const int frames = static_cast<int>(recordDebt_);
    if (frames <= 0) return;
    // The fraction of a frame is carried over so the recording does not drift from game time:
    // steps worth 100.5 frames give 100, then 101.
    recordDebt_ -= frames;
    const size_t at = recorded_.size();
    recorded_.resize(at + 2 * static_cast<size_t>(frames));
    Mix(recorded_.data() + at, frames);
}

// Hands over the samples and leaves an empty buffer; recording stays on, so later steps begin a
// new stretch.
std::vector<float> AudioMixer::TakeRecording() { return std::exchange(recorded_, {}); }

}  // namespace outpost
