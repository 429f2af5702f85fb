/*
 * Hands the scene's delta time to each live Animated, whose own Advance does the playing.
 */
#include "platform/animation/AnimationSystem.h"

#include "platform/animation/Animator.h"
#include "platform/core/Scene.h"

namespace outpost {

void AnimationSystem::OnAfterSequences() {
    const float dt = scene_.time.deltaTime;
    scene_.ForEachLive<Animated>([dt](Animated& a) { a.Advance(dt); });
}

}  // namespace outpost
