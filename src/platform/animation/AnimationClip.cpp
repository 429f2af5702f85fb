/*
 * Reads keyframe clips from JSON and plays them on scene objects. The reader checks names,
 * argument binding and key order while loading, and the playback code relies on that: curves are
 * searched by binary search, and events already carry a ready call. ClipPlayback is started on a
 * clip and a root object, then stepped with Advance, which moves the time and fires events, and
 * then Apply, which writes the pose for that time. A blend also needs Capture after Start and
 * before the first Apply. Targets and curves are paired by index.
 */
#include "platform/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/AppContext.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

Vec3 AnimationCurve::Sample(float t) const {
    if (keys.empty()) return Vec3(0);
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The two early returns leave t strictly between the first and last key, so upper_bound finds
    // neither begin nor end and both neighbours exist. With keys at 0 (x = 30) and 0.3 (x = -30),
    // t = 0.1 gives w = 1/3 and x = 10. Of several keys at one time the last becomes `a`, which
    // makes a clean jump possible.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    // Held until the next key: a flag that is 1 at 0 and 0 at 0.5 still reads 1 at 0.49.
    if (property == AnimatedProperty::Active) return a.value;
    const float span = b.time - a.time;
    const float w = span > 0 ? (t - a.time) / span : 1.0f;
    if (property == AnimatedProperty::Rotation)
        return EulerFromQuat(glm::slerp(QuatFromEuler(a.value), QuatFromEuler(b.value), w));
    return glm::mix(a.value, b.value, w);
}

Quat AnimationCurve::SampleRotation(float t) const {
    // The identity rotation, w first. Apply uses this function for rotation curves, so Sample's
    // Euler result never reaches a transform from here.
    if (keys.empty()) return Quat(1, 0, 0, 0);
    if (t <= keys.front().time) return QuatFromEuler(keys.front().value);
    if (t >= keys.back().time) return QuatFromEuler(keys.back().value);
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    const float span = b.time - a.time;
    const float w = span > 0 ? (t - a.time) / span : 1.0f;
    return glm::slerp(QuatFromEuler(a.value), QuatFromEuler(b.value), w);
}

// Keeps the pointer, not a copy, so the clip must outlive the playback and its curve list must not
// change while it plays. A null clip leaves no targets, and Advance and Apply then do nothing.
void ClipPlayback::Start(const AnimationClip* clip, SceneObject& root) {
    clip_ = clip;
    time_ = 0;
    eventsAtStartDue_ = true;
    targets_.clear();
    if (!clip) return;
    for (const AnimationCurve& c : clip->curves) {
        Target t;
        // Looked up once, here; a path that finds no object still takes its slot, so that
        // targets_[i] goes on matching curves[i], and Apply skips it.
        t.object = c.path.empty() ? &root : root.Find(c.path);
        targets_.push_back(t);
    }
}

// False without a clip and for a looping one; the >= is met because Advance clamps the time to
// exactly the length.
bool ClipPlayback::Finished() const { return clip_ && !clip_->loop && time_ >= clip_->length; }

bool ClipPlayback::Advance(float dt, SceneObject& root, const Component& owner) {
    if (!clip_) return true;
    const AnimationClip& c = *clip_;
    const float before = time_;
    const bool first = eventsAtStartDue_;
    eventsAtStartDue_ = false;
    float after = before + dt;
    bool wrapped = false;
    // A clip of no length stays at time 0: its events at 0 fire on the first step and its pose is
    // still applied. This branch also keeps fmod from dividing by zero.
    if (c.length <= 0) {
        after = 0;
    } else if (after >= c.length) {
        if (c.loop) {
            // With length 0.6, a step of 0.25 from 0.5 reaches 0.75 and wraps to 0.15, so events
            // in (0.5, 0.6] fire and then those in [0, 0.15].
            after = std::fmod(after, c.length);
            wrapped = true;
        } else {
            after = c.length;
        }
    }
    // Stored before any event is called: an event may restart this playback through Start, and its
    // reset to 0 would be lost if the time were written afterwards.
    time_ = after;
    // Events in (before, after], plus those at 0 on the first step; across a loop's end,
    // (before, length] then [0, after].
    auto fire = [&](float lo, float hi, bool includeLo) {
        for (const AnimationEvent& e : c.events) {
            if (e.time < lo || e.time > hi || (!includeLo && e.time == lo)) continue;
            if (!e.call) continue;
            // The component is looked up on the root at each call, by type name; when the root has
            // none, the event is passed over.
            if (Component* target = root.scene().app().Get<TypeRegistry>().FindOn(root, e.component)) e.call(*target);
            // Checked after each call, because the call itself may disable or destroy the owner.
            // The remaining events are then dropped, and the caller must not go on to Apply.
            if (owner.IsDestroyed() || !owner.IsActiveAndEnabled()) return false;
        }
        return true;
    };
    // A paused step fires nothing, except that the first step after Start still owes the events at
    // time 0.
    if (dt <= 0 && !first) return true;
    if (wrapped) {
        if (!fire(before, c.length, first)) return false;
        // The low end is included here because time 0 belongs to the new round; the pass before it
        // ended at the clip's length.
        return fire(0, after, true);
    }
    return fire(before, after, first);
}

// Takes position, rotation and scale whatever the curve animates, since Apply picks the one it
// needs. Call it after Start, which rebuilds the targets with default values.
void ClipPlayback::Capture() {
    for (Target& t : targets_)
        if (SceneObject* o = t.object.Get()) {
            t.fromPosition = o->transform.localPosition;
            t.fromRotation = o->transform.localRotation;
            t.fromScale = o->transform.localScale;
        }
}

// Weight 0 gives the captured pose and 1 the clip's own, so a caller that never blends can pass 1
// without calling Capture. Properties without a curve are left untouched.
void ClipPlayback::Apply(float weight) {
    if (!clip_) return;
    for (size_t i = 0; i < targets_.size(); ++i) {
        SceneObject* o = targets_[i].object.Get();
        if (!o) continue;
        const AnimationCurve& curve = clip_->curves[i];
        const Target& t = targets_[i];
        Transform& tr = o->transform;
        if (curve.property == AnimatedProperty::Rotation) {
            // Straight from the keys' quaternions, not through Euler angles and back.
            const Quat q = curve.SampleRotation(time_);
            tr.localRotation = weight >= 1 ? q : glm::slerp(t.fromRotation, q, weight);
            continue;
        }
        const Vec3 v = curve.Sample(time_);
        switch (curve.property) {
            case AnimatedProperty::Position: tr.localPosition = glm::mix(t.fromPosition, v, weight); break;
            case AnimatedProperty::Rotation: break;
            case AnimatedProperty::Scale: tr.localScale = glm::mix(t.fromScale, v, weight); break;
            case AnimatedProperty::Active:
                // The weight plays no part, as a flag cannot be half set; SetActive is called on a
                // change alone, not every frame.
                if (o->ActiveSelf() != (v.x > 0.5f)) o->SetActive(v.x > 0.5f);
                break;
        }
    }
}

// The code after each Fail counts on it not returning: `info` and `m`, for instance, are used
// straight after their null checks.
void FieldCodec<AnimationClip>::Read(const nlohmann::json& j, AnimationClip& out, LoadContext& ctx) {
    using nlohmann::json;
    out = {};
    if (!j.is_object()) ctx.Fail(std::string("expected a clip {\"length\", \"loop\", \"curves\", \"events\"}, found ") +
                                 codec::KindOf(j));
    // A misspelt key is an error instead of being silently ignored.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "length" && it.key() != "loop" && it.key() != "curves" && it.key() != "events")
            ctx.Fail("unknown clip key '" + it.key() + "'");
    // The latest key or event time seen so far; it becomes the length when the file gives none.
    float last = 0;
    if (j.contains("loop")) {
        PathScope s(ctx, ".loop");
        FieldCodec<bool>::Read(j["loop"], out.loop, ctx);
    }
    if (j.contains("curves")) {
        PathScope s(ctx, ".curves");
        const json& curves = j["curves"];
        if (!curves.is_array()) ctx.Fail("expected a list of curves");
        for (size_t i = 0; i < curves.size(); ++i) {
            PathScope item(ctx, "[" + std::to_string(i) + "]");
            const json& c = curves[i];
            if (!c.is_object()) ctx.Fail("a curve is {\"path\", \"property\", \"keys\"}");
            for (auto it = c.begin(); it != c.end(); ++it)
                if (it.key() != "path" && it.key() != "property" && it.key() != "keys")
                    ctx.Fail("unknown curve key '" + it.key() + "'");
            AnimationCurve curve;
            if (c.contains("path")) FieldCodec<std::string>::Read(c["path"], curve.path, ctx);
            if (!c.contains("property")) ctx.Fail("a curve needs a \"property\" (Position, Rotation, Scale or Active)");
            {
                // In a block of its own, so that ".property" has left the error path before
                // ".keys" is added.
                PathScope p(ctx, ".property");
                FieldCodec<AnimatedProperty>::Read(c["property"], curve.property, ctx);
            }
            PathScope k(ctx, ".keys");
            if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
                ctx.Fail("a curve needs a list of keys [time, [x, y, z]]");
            for (size_t n = 0; n < c["keys"].size(); ++n) {
                PathScope kn(ctx, "[" + std::to_string(n) + "]");
                const json& key = c["keys"][n];
                if (!key.is_array() || key.size() != 2 || !key[0].is_number())
                    ctx.Fail("a key is [time, [x, y, z]] (or [time, value] for Active)");
                AnimationCurve::Key kk;
                kk.time = key[0].get<float>();
                // A single value goes into x, where Apply tests it against 0.5: true is stored as
                // (1, 0, 0) and shows the object.
                if (key[1].is_number() || key[1].is_boolean())
                    kk.value = Vec3(key[1].is_boolean() ? (key[1].get<bool>() ? 1.0f : 0.0f) : key[1].get<float>(), 0, 0);
                else
                    FieldCodec<Vec3>::Read(key[1], kk.value, ctx);
                // The binary search in Sample needs sorted keys. Equal times pass, and make the
                // value jump at that moment.
                if (!curve.keys.empty() && kk.time < curve.keys.back().time) ctx.Fail("keys must be in time order");
                curve.keys.push_back(kk);
                last = std::max(last, kk.time);
            }
            out.curves.push_back(std::move(curve));
        }
    }
    if (j.contains("events")) {
        PathScope s(ctx, ".events");
        const json& events = j["events"];
        if (!events.is_array()) ctx.Fail("expected a list of events");
        for (size_t i = 0; i < events.size(); ++i) {
            PathScope item(ctx, "[" + std::to_string(i) + "]");
            const json& e = events[i];
            if (!e.is_object()) ctx.Fail("an event is {\"time\", \"component\", \"method\", \"args\"}");
            for (auto it = e.begin(); it != e.end(); ++it)
                if (it.key() != "time" && it.key() != "component" && it.key() != "method" && it.key() != "args")
                    ctx.Fail("unknown event key '" + it.key() + "'");
            AnimationEvent ev;
            if (!e.contains("time") || !e["time"].is_number()) ctx.Fail("an event needs a \"time\"");
            ev.time = e["time"].get<float>();
            if (!e.contains("component") || !e["component"].is_string()) ctx.Fail("an event needs a \"component\"");
            if (!e.contains("method") || !e["method"].is_string()) ctx.Fail("an event needs a \"method\"");
            ev.component = e["component"].get<std::string>();
            ev.method = e["method"].get<std::string>();
            // Resolving the type and operation at load turns a wrong name into a load error, not
            // an event that fails in mid-play.
            const TypeInfo* info = ctx.types.Find(ev.component);
            if (!info) ctx.Fail("unknown component type '" + ev.component + "'");
            const MethodInfo* m = info->FindMethod(ev.method);
            if (!m) ctx.Fail("unknown operation '" + ev.method + "' of " + ev.component);
            {
                PathScope a(ctx, ".args");
                // Missing "args" are bound as an empty list.
                ev.call = m->bind(e.contains("args") ? e["args"] : json::array(), ctx);
            }
            last = std::max(last, ev.time);
            out.events.push_back(std::move(ev));
        }
        // Events may be written in any order, unlike keys. Advance fires them in list order, and
        // the stable sort keeps those with equal times as they stand in the file.
        std::stable_sort(out.events.begin(), out.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    out.length = last;
    if (j.contains("length")) {
        PathScope s(ctx, ".length");
        // Replaces the derived length: with the last key at 0.3 and a length of 0.6, the final
        // pose is held for the second half.
        FieldCodec<float>::Read(j["length"], out.length, ctx);
        if (out.length < 0) ctx.Fail("a clip's length is 0 or more");
    }
}

}  // namespace outpost
