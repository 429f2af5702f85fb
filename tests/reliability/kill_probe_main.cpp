// The child of the kill test: the real headless shell with one component that rewrites a
// few hundred keys every frame (tests/reliability/KillScheme.h) and reports, on stdout, each
// frame whose commit it has seen succeed. The parent kills it at random moments and checks
// that the store holds a committed frame no older than the last one reported.
#include <unistd.h>

#include <string>

#include "game/GameTypes.h"
#include "platform/app/App.h"
#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"
#include "platform/app/World.h"
#include "platform/scene/Reflection.h"
#include "KillScheme.h"

namespace outpost::killtest {

class KillWriter : public Component {
public:
    void OnStart() override { frame_ = world().prefs.GetInt(kFrameKey); }

    void OnFrame() override {
        Prefs& prefs = world().prefs;
        // The previous frame's keys are all written once nothing is left dirty after its commit.
        if (wrote_ && prefs.IsOpen() && prefs.DirtyCount() == 0) Report(frame_);
        ++frame_;
        for (auto& [key, value] : KeysOfFrame(frame_, object().name)) {
            if (value.type == Prefs::Type::Int)
                prefs.SetInt(key, value.i);
            else
                prefs.SetFloat(key, value.f);
        }
        wrote_ = true;
    }

    static void Reflect(Reflection<KillWriter>&) {}

private:
    static void Report(int32_t frame) {
        const std::string line = std::to_string(frame) + "\n";
        // One write per line, straight to the pipe: nothing buffered is lost with the process.
        [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    }

    int32_t frame_ = 0;
    bool wrote_ = false;
};

}  // namespace outpost::killtest

int main(int argc, char** argv) {
    return outpost::RunApp(argc, argv, [](outpost::World& world) {
        outpost::RegisterGameTypes(world);
        world.types.Register<outpost::killtest::KillWriter>("KillWriter");
    });
}
