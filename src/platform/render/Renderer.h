#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/draw2d/DrawList.h"
#include "platform/render/Images.h"

namespace outpost {

class Scene;
class World;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int instances = 0;
    double frameMs = 0;  // CPU time of the last Render call
};

// Draws a scene with OpenGL ES 3.0: solid shapes instanced by primitive (so a crowd of like
// units costs one draw call per shape), a directional light with a shadow map, blended
// shapes back to front, particles, trails, the UI and the overlay. Needs a current GL
// context; headless runs never make one.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles shaders and uploads the shapes; false (with the reason on stderr) on failure.
    bool Init(const std::filesystem::path& assetsDir);
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void Render(Scene& scene);
    const RenderStats& Stats() const { return stats_; }

    // The last frame drawn, rows from the top.
    ImageData ReadPixels() const;
    bool SaveScreenshot(const std::filesystem::path& file) const;

private:
    struct Mesh {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
    };
    struct Instance {
        Mat4 model;
        Vec4 color;
    };
    uint32_t Texture(const std::string& name);
    void DrawInstances(int primitive, const std::vector<Instance>& list, bool shadowPass);
    void DrawList2D(const DrawList& list, const Mat4& mvp, bool depthTest);
    void Release();

    std::filesystem::path assetsDir_;
    int width_ = 0, height_ = 0;
    bool ready_ = false;
    uint32_t litProgram_ = 0, shadowProgram_ = 0, flatProgram_ = 0;
    uint32_t instanceVbo_ = 0, flatVao_ = 0, flatVbo_ = 0;
    uint32_t shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 2048;
    std::array<Mesh, 6> meshes_{};
    std::map<std::string, uint32_t> textures_;
    RenderStats stats_;
};

}  // namespace outpost
