#include "platform/render/RenderTypes.h"

#include <memory>

#include "platform/animation/AnimationSystem.h"
#include "platform/animation/Animator.h"
#include "platform/core/Scene.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/HealthBar.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Particles.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/UiSystem.h"

namespace outpost {

void RegisterPresentationTypes(World& world) {
    world.types.Register<Camera>("Camera");
    world.types.Register<VirtualCamera>("VirtualCamera");
    world.types.Register<FramingTransposer>("FramingTransposer");
    world.types.Register<MeshRenderer>("MeshRenderer");
    world.types.Register<Light>("Light");
    world.types.Register<ParticleBurst>("ParticleBurst");
    world.types.Register<TrailRenderer>("TrailRenderer");
    world.types.Register<HealthBar>("HealthBar");
    RegisterAnimationTypes(world);
    // Order matters within a frame: input routing, animation after the sequences, then the
    // UI layers and the overlay are built before the renderer draws them.
    world.sceneInstallers.push_back([](Scene& scene) {
        auto ui = std::make_unique<UiSystem>(scene);
        auto overlay = std::make_unique<Overlay>(scene);
        auto render = std::make_unique<RenderSystem>(scene);
        // The systems live as long as the scene, so the submitters may hold them.
        render->AddSubmitter([ui = ui.get()](RenderQueue& queue) {
            const Font& font = ui->UiFont();
            if (font.Loaded())
                queue.ProvideTexture({kFontTexture, Font::kAtlasSize, Font::kAtlasSize, true, &font.Atlas()});
            queue.AddWorldLayer(ui->WorldDraw());
            queue.AddScreenLayer(ui->ScreenDraw());
        });
        render->AddSubmitter([overlay = overlay.get()](RenderQueue& queue) { queue.AddScreenLayer(overlay->Draw()); });
        scene.AddSystem(std::move(ui));
        scene.AddSystem(std::make_unique<AnimationSystem>(scene));
        scene.AddSystem(std::move(overlay));
        scene.AddSystem(std::move(render));
    });
}

}  // namespace outpost
