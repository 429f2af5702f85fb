#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace outpost {

class World;
struct CommandLine;

// Something that plays a run from outside, through the input a player gives: before each
// frame it looks at what the last one showed and may queue pointer events and clicks on the
// scene's input. The shells hand it every frame and stop when it is finished; a run with a
// driver and neither --seconds nor --frames lasts until then.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    virtual void BeforeFrame(World& world, double elapsed) = 0;
    // A picture the driver wants of the frame just drawn (drawing runs only); asked once
    // after every frame, so it hands each path out once.
    virtual std::optional<std::filesystem::path> TakeScreenshotRequest() { return std::nullopt; }
    virtual bool Finished() const = 0;
    // The run is over (the driver finished, or the flags' time or the script ended it first):
    // the process exit code, 0 when the driver reached what it was asked to do.
    virtual int EndRun(World& world) = 0;
};

// Makes the driver the flags ask for, if any (null: the run plays its script alone).
using FrameDriverFactory = std::function<std::unique_ptr<FrameDriver>(World&, const CommandLine&)>;

}  // namespace outpost
