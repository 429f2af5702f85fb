#include "platform/animation/AnimationSystem.h"

#include "platform/animation/Animator.h"
#include "platform/core/Scene.h"

namespace outpost {

void AnimationSystem::OnAfterSequences() {
    const float dt = scene_.time.deltaTime;
    scene_.ForEachActiveComponent([dt](Component& c) {
        if (auto* a = dynamic_cast<Animated*>(&c)) a->Advance(dt);
    });
}

}  // namespace outpost
