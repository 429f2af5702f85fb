#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <set>
#include <string>
#include <utility>

#include "../TestWorld.h"
#include "render_test_support.h"

namespace outpost::testing {
namespace {

// Every GL object name alive in the current context, by kind. Names are handed out from 1
// upwards, so a scan of the low names sees all a renderer makes.
std::set<std::pair<char, GLuint>> LiveGlObjects() {
    std::set<std::pair<char, GLuint>> live;
    for (GLuint n = 1; n < 4096; ++n) {
        if (glIsBuffer(n)) live.insert({'b', n});
        if (glIsVertexArray(n)) live.insert({'v', n});
        if (glIsTexture(n)) live.insert({'t', n});
        if (glIsFramebuffer(n)) live.insert({'f', n});
        if (glIsProgram(n)) live.insert({'p', n});
        if (glIsShader(n)) live.insert({'s', n});
    }
    return live;
}

// The objects alive now that were not in `before`, as "program 14, shader 12, ...".
std::string MadeSince(const std::set<std::pair<char, GLuint>>& before) {
    std::string out;
    for (const auto& [kind, name] : LiveGlObjects())
        if (!before.count({kind, name})) {
            const char* kindName = kind == 'b' ? "buffer" : kind == 'v' ? "vertex array" : kind == 't' ? "texture"
                                 : kind == 'f' ? "framebuffer" : kind == 'p' ? "program" : "shader";
            out += (out.empty() ? "" : ", ") + std::string(kindName) + " " + std::to_string(name);
        }
    return out;
}

class RendererStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        const std::string problem = surface.Open(*world, 64, 64);
        if (!problem.empty()) GTEST_SKIP() << "no EGL display can be made here: " << problem;
    }
    std::unique_ptr<World> world;
    OffscreenSurface surface;
};

const char* kBrokenFragment = "#version 300 es\nprecision mediump float;\nout vec4 frag;\nvoid main() { frag = ; }";
// Compiles, but reads a varying no vertex shader writes: the link fails.
const char* kUnmatchedFragment =
    "#version 300 es\nprecision mediump float;\nin vec3 vNowhere;\nout vec4 frag;\nvoid main() { frag = vec4(vNowhere, 1.0); }";
const char* kPlainVertex = "#version 300 es\nlayout(location=0) in vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }";

struct StartCase {
    const char* name;
    RendererOptions options;
    bool starts;
};

TEST_F(RendererStartTest, AStartThatFailsPartWayLeavesNothingBehind) {
    const StartCase cases[] = {
        {"lit program does not compile", {.lit = ShaderSource{kPlainVertex, kBrokenFragment}}, false},
        {"shadow program does not link", {.shadow = ShaderSource{kPlainVertex, kUnmatchedFragment}}, false},
        {"flat program, the last made, does not link", {.flat = ShaderSource{kPlainVertex, kUnmatchedFragment}}, false},
        {"shadow map incomplete: starts unshadowed", {.shadowMapSize = 0}, true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = LiveGlObjects();
        {
            Renderer renderer;
            EXPECT_EQ(renderer.Init(world->AssetsDir(), c.options), c.starts);
            if (!c.starts) {
                EXPECT_EQ(MadeSince(before), "") << "left behind by the failed start";
                renderer.Render(RenderQueue{});  // a renderer that did not start draws nothing, safely
                EXPECT_EQ(renderer.Stats().drawCalls, 0);
            }
        }
        EXPECT_EQ(MadeSince(before), "") << "left behind by the renderer";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(RendererStartTest, UnshadowedStartStillDrawsLitShapes) {
    // The surface's own renderer is replaced by one that has no shadow map.
    Renderer renderer;
    ASSERT_TRUE(renderer.Init(world->AssetsDir(), {.shadowMapSize = 0}));
    renderer.Resize(64, 64);
    world->renderer = &renderer;
    world->scene().LoadFromString(R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera", "backgroundColor": "#000000" } ] },
        { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light", "shadows": true } ] },
        { "name": "Cube", "position": [0, 0, 4], "components": [ { "type": "MeshRenderer", "color": [1, 0, 0, 1] } ] } ] })");
    Step(world->scene(), 1);
    const ImageData img = renderer.ReadPixels();
    EXPECT_GT(PixelAt(img, 32, 32).r, 100);
    EXPECT_EQ(renderer.Stats().drawCalls, 1);  // no shadow pass
    world->renderer = &surface.renderer();
}

// Round shapes cast their shadows with coarser meshes: the shadow pass costs a fraction of the
// lit pass.
TEST_F(RendererStartTest, RoundShapesCastShadowsWithCoarserMeshes) {
    world->scene().LoadFromString(R"({ "objects": [
        { "name": "Camera", "position": [0, 3, -8], "rotation": [20, 0, 0], "components": [ { "type": "Camera" } ] },
        { "name": "Sun", "rotation": [90, 0, 0], "components": [ { "type": "Light", "shadows": true, "shadowStrength": 1 } ] },
        { "name": "Ball", "position": [-3, 1, 0], "components": [ { "type": "MeshRenderer", "primitive": "Sphere" } ] },
        { "name": "Pill", "position": [-1, 1, 0], "components": [ { "type": "MeshRenderer", "primitive": "Capsule" } ] },
        { "name": "Drum", "position": [1, 1, 0], "components": [ { "type": "MeshRenderer", "primitive": "Cylinder" } ] },
        { "name": "Cone", "position": [3, 1, 0], "components": [ { "type": "MeshRenderer", "primitive": "Cone" } ] } ] })");
    Step(world->scene(), 1);
    size_t lit = 0, shadow = 0;
    for (PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cone}) {
        const size_t full = MakePrimitive(type).TriangleCount();
        const size_t coarse = MakePrimitive(type, MeshDetail::Shadow).TriangleCount();
        EXPECT_LE(coarse * 2, full) << int(type);
        lit += full;
        shadow += coarse;
    }
    EXPECT_EQ(surface.renderer().Stats().triangles, int(lit + shadow));
    EXPECT_EQ(surface.renderer().Stats().drawCalls, 8);  // each shape once in each pass
    EXPECT_LE(shadow * 3, lit);
}

// Counts the lookups of uniform locations made through GL while it is installed.
int uniformLookups = 0;
PFNGLGETUNIFORMLOCATIONPROC realGetUniformLocation = nullptr;
GLint CountingGetUniformLocation(GLuint program, const GLchar* name) {
    ++uniformLookups;
    return realGetUniformLocation(program, name);
}

TEST_F(RendererStartTest, FramesLookUpNoUniformLocations) {
    world->scene().LoadFromString(R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera" } ] },
        { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light" } ] },
        { "name": "Cube", "position": [0, 0, 4], "components": [ { "type": "MeshRenderer" }, { "type": "HealthBar" } ] },
        { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
            { "name": "Label", "components": [ { "type": "Text", "text": "hello" } ] } ] } ] })");
    Step(world->scene(), 1);  // sprites and the glyph atlas are uploaded on first use
    realGetUniformLocation = epoxy_glGetUniformLocation;
    epoxy_glGetUniformLocation = CountingGetUniformLocation;
    uniformLookups = 0;
    Step(world->scene(), 3);
    epoxy_glGetUniformLocation = realGetUniformLocation;
    EXPECT_EQ(uniformLookups, 0);
    EXPECT_GE(surface.renderer().Stats().drawCalls, 4);  // shadow, lit, bar, text
}

}  // namespace
}  // namespace outpost::testing
