#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/draw2d/DrawList.h"
#include "platform/render/Images.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int instances = 0;
    double frameMs = 0;  // CPU time of the last Render call
};

// Sources of one shader program.
struct ShaderSource {
    std::string vertex, fragment;
};

// How the renderer starts: the built-in programs unless replaced, and the shadow map's size
// in texels (a map the GPU cannot make leaves the scene unshadowed).
struct RendererOptions {
    std::optional<ShaderSource> lit, shadow, flat;
    int shadowMapSize = 2048;
};

// Draws a frame's render queue with OpenGL ES 3.0: solid shapes instanced by primitive (so a
// crowd of like units costs one draw call per shape), a directional light with a shadow map,
// blended shapes back to front, ribbons and camera-facing rectangles, the world layers, then
// the screen layers. Needs a current GL context; headless runs never make one.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles shaders and uploads the shapes; false (with the reason on stderr) on failure,
    // and then nothing it made is left behind in the GL context.
    bool Init(const std::filesystem::path& assetsDir, const RendererOptions& options = {});
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void Render(const RenderQueue& queue);
    const RenderStats& Stats() const { return stats_; }

    // The last frame drawn, rows from the top.
    ImageData ReadPixels() const;
    bool SaveScreenshot(const std::filesystem::path& file) const;

private:
    struct Mesh {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
    };
    // Uniform locations, looked up once when the programs are linked.
    struct LitUniforms {
        int viewProj = -1, lightViewProj = -1, lightDir = -1, lightColor = -1, ambient = -1, shadowStrength = -1,
            shadows = -1, shadowMap = -1;
    };
    struct ShadowUniforms {
        int lightViewProj = -1;
    };
    struct FlatUniforms {
        int mvp = -1, tex = -1, font = -1;
    };
    bool CreatePrograms(const RendererOptions& options);
    void CreateMeshes();
    void CreateShadowMap(int size);
    uint32_t Texture(const std::string& name);
    void UploadTexture(const std::string& name, int width, int height, bool singleChannel, const uint8_t* pixels);
    void DrawInstances(PrimitiveType primitive, const std::vector<RenderQueue::MeshInstance>& list, bool shadowPass);
    void DrawScene(const RenderQueue& queue);
    void DrawList2D(const DrawList& list, const Mat4& mvp, bool depthTest);
    void Release();

    std::filesystem::path assetsDir_;
    int width_ = 0, height_ = 0;
    bool ready_ = false;
    bool madeGlObjects_ = false;  // since the last Release
    uint32_t litProgram_ = 0, shadowProgram_ = 0, flatProgram_ = 0;
    LitUniforms litU_;
    ShadowUniforms shadowU_;
    FlatUniforms flatU_;
    uint32_t instanceVbo_ = 0, flatVao_ = 0, flatVbo_ = 0;
    uint32_t shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    std::array<Mesh, kPrimitiveCount> meshes_{};
    std::array<Mesh, kPrimitiveCount> shadowMeshes_{};  // coarser round shapes for the shadow map
    std::map<std::string, uint32_t> textures_;
    DrawList worldDraw_;  // ribbons and rectangles of the frame, kept for its capacity
    RenderStats stats_;
};

}  // namespace outpost
