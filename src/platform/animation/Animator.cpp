/*
 * Plays clips on scene objects in two ways: Animator chooses a clip per layer from integer
 * parameters, while Animation runs a single clip from its start. Both keep their position in a
 * ClipPlayback, and their Advance first moves the time on, which may call events, and then writes
 * the pose, unless an event took the component out of play. An animator's layers are applied in
 * list order, so where two drive the same property the later one has the last word.
 */
#include "platform/animation/Animator.h"

#include <nlohmann/json.hpp>

#include "platform/core/AppContext.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

void FieldCodec<AnimatorLayer>::Read(const nlohmann::json& j, AnimatorLayer& out, LoadContext& ctx) {
    out = {};
    if (!j.is_object()) ctx.Fail("a layer is {\"parameter\", \"states\", \"blend\"}");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "parameter" && it.key() != "states" && it.key() != "blend")
            ctx.Fail("unknown layer key '" + it.key() + "'");
    if (!j.contains("parameter")) ctx.Fail("a layer needs a \"parameter\"");
    FieldCodec<std::string>::Read(j["parameter"], out.parameter, ctx);
    if (j.contains("blend")) FieldCodec<float>::Read(j["blend"], out.blend, ctx);
    if (j.contains("states")) {
        PathScope s(ctx, ".states");
        if (!j["states"].is_object()) ctx.Fail("states map parameter values to clip names: {\"1\": \"run\"}");
        for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
            int value = 0;
            try {
                size_t used = 0;
                value = std::stoi(it.key(), &used);
                // stoi stops at the first character it cannot use, so "1a" would pass as 1 without
                // this check. Its own exceptions, for no digits or a value out of range, end in
                // the same message.
                if (used != it.key().size()) throw std::invalid_argument(it.key());
            } catch (const std::exception&) {
                ctx.Fail("state key '" + it.key() + "' is not a whole number");
            }
            if (!it->is_string()) ctx.Fail("state " + it.key() + " names a clip");
            out.states[value] = it->get<std::string>();
        }
    }
}

// Layer states are created by the first Advance; until then, and for an index past the end, the
// answer is empty.
std::string Animator::CurrentClip(size_t layer) const { return layer < state_.size() ? state_[layer].clip : ""; }
float Animator::CurrentTime(size_t layer) const {
    return layer < state_.size() ? state_[layer].playback.Time() : 0.0f;
}

void Animator::OnStart() {
    for (const AnimatorLayer& l : layers)
        for (const auto& [value, clip] : l.states)
            if (!clips.count(clip))
                // Checked here, once the file is fully read, so the message names the animator.
                throw SceneError("animator on '" + object().Path() + "': state " + std::to_string(value) +
                                 " of parameter '" + l.parameter + "' names no clip '" + clip + "'");
}

void Animator::Advance(float dt) {
    state_.resize(layers.size());
    // Speed scales the blend as well as the clip: at speed 2 a blend of 0.1 lasts 0.05 seconds.
    dt *= speed;
    for (size_t i = 0; i < layers.size(); ++i) {
        const AnimatorLayer& layer = layers[i];
        LayerState& st = state_[i];
        const int value = GetInteger(layer.parameter);
        if (!st.entered || value != st.value) {
            // The first state a layer enters is shown at full weight at once; later changes blend.
            const bool blend = st.entered && layer.blend > 0;
            st.entered = true;
            st.value = value;
            auto it = layer.states.find(value);
            st.clip = it == layer.states.end() ? std::string() : it->second;
            auto clip = clips.find(st.clip);
            // Points into the `clips` map, whose entries keep their address when others are added;
            // the playing entry must not be removed. A value without a state passes null, which
            // stops the layer.
            st.playback.Start(clip == clips.end() ? nullptr : &clip->second, object());
            // Must follow Start, which fills the targets. A change during a blend starts from the
            // half-blended pose, so nothing jumps.
            st.playback.Capture();
            st.blendLength = blend ? layer.blend : 0;
            st.blendTime = 0;
        }
        if (!st.playback.Clip()) continue;
        // Leaves the remaining layers alone too, since the whole object is out of play.
        if (!st.playback.Advance(dt, object(), *this)) return;
        st.blendTime += dt;
        // With a blend of 0.1 and steps of 0.02, the weights are 0.2, 0.4 and so on up to 1 at the
        // fifth step.
        const float w = st.blendLength > 0 ? std::min(1.0f, st.blendTime / st.blendLength) : 1.0f;
        st.playback.Apply(w);
    }
}

void Animator::Reflect(Reflection<Animator>& r) {
    r.Field("parameters", &Animator::parameters);
    r.Field("clips", &Animator::clips);
    r.Field("layers", &Animator::layers);
    r.Field("speed", &Animator::speed);
}

void Animator::DumpState(nlohmann::json& out) const {
    out["animator"] = {{"enabled", Enabled()}, {"parameters", parameters}};
    nlohmann::json playing = nlohmann::json::array();
    for (const LayerState& s : state_) playing.push_back(s.clip);
    if (!state_.empty()) out["animator"]["clips"] = playing;
}

// Starts over even when already playing, and events at time 0 fire again.
void Animation::Play() {
    playing_ = true;
    playback_.Start(&clip, object());
}

// The pose stays where it was; there is no resuming, as Play goes back to the start.
void Animation::Stop() { playing_ = false; }

void Animation::OnEnable() {
    if (playOnEnable) Play();
}

// A finished clip keeps `playing_` set, so its last pose is written again each frame although
// IsPlaying says false.
void Animation::Advance(float dt) {
    if (!playing_) return;
    if (!playback_.Advance(dt * speed, object(), *this)) return;
    playback_.Apply(1);
}

void Animation::Reflect(Reflection<Animation>& r) {
    r.Field("clip", &Animation::clip);
    r.Field("playOnEnable", &Animation::playOnEnable);
    r.Field("speed", &Animation::speed);
    r.Method("Play", &Animation::Play);
    r.Method("Stop", &Animation::Stop);
}

void Animation::DumpState(nlohmann::json& out) const {
    out["animation"] = {{"enabled", Enabled()}, {"playing", IsPlaying()}};
}

void RegisterAnimationTypes(AppContext& app) {
    TypeRegistry& types = app.Get<TypeRegistry>();
    types.Register<Animator>("Animator");
    types.Register<Animation>("Animation");
}

}  // namespace outpost
