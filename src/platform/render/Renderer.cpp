/*
 * Turns a frame's queue into OpenGL ES calls. Init links three programs, uploads the shapes in two
 * levels of detail and makes a depth map; Render then clears the surface, draws the scene if the
 * queue has a view, and lays the screen layers on top. Instanced shapes share one buffer that is
 * refilled before each draw, and flat triangles share another, so data is uploaded and drawn in
 * strict alternation. GL state such as depth writes, blending and the active texture unit carries
 * over from one step to the next, so the order of the steps matters. The context used by Init must
 * be current for the later calls too.
 */
#include "platform/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/Primitives.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

namespace {

// The instance matrix arrives as four columns in locations 2 to 5, set up in CreateMeshes. Normals
// go through the inverse transpose so that they stay perpendicular to stretched surfaces: a scale
// of (2, 1, 1) scales normals by (0.5, 1, 1).
const char* kLitVs = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec4 iM0;
layout(location=3) in vec4 iM1;
layout(location=4) in vec4 iM2;
layout(location=5) in vec4 iM3;
layout(location=6) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vNormal = transpose(inverse(mat3(m))) * aNormal;
    vColor = iColor;
    vShadow = uLightViewProj * w;
    gl_Position = uViewProj * w;
})";

// uLightDir is the way the light travels, hence the minus sign in the dot product. Points outside
// the shadow map count as lit. Inside it, four comparisons 0.75 texel off centre are averaged to
// soften the edge: with two of four lit and a strength of 0.6, visible is 1 - 0.5 * 0.6 = 0.7.
// Shadow dims only the sun's share, never the ambient one.
const char* kLitFs = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
out vec4 frag;
void main() {
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, -uLightDir), 0.0);
    float visible = 1.0;
    if (uShadows == 1) {
        vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
        if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
            float texel = 1.0 / float(textureSize(uShadowMap, 0).x);
            float bias = 0.002;
            float s = 0.0;
            s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * texel * 1.5, p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * texel * 1.5, p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * texel * 1.5, p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * texel * 1.5, p.z - bias));
            visible = mix(1.0, s * 0.25, uShadowStrength);
        }
    }
    vec3 c = vColor.rgb * (uAmbient + uLightColor * ndl * visible);
    frag = vec4(c, vColor.a);
})";

// Uses the same attribute locations as the lit program and leaves out normal and colour, so both
// passes can share one vertex layout.
const char* kShadowVs = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=2) in vec4 iM0;
layout(location=3) in vec4 iM1;
layout(location=4) in vec4 iM2;
layout(location=5) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); })";

// The shadow framebuffer has no colour buffer, so this output is dropped and only depth is kept.
const char* kShadowFs = R"(#version 300 es
precision mediump float;
out vec4 frag;
void main() { frag = vec4(1.0); })";

const char* kFlatVs = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=1) in vec2 aUV;
layout(location=2) in vec4 aColor;
uniform mat4 uMVP;
out vec2 vUV;
out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = uMVP * vec4(aPos, 1.0); })";

// The glyph atlas has a single channel, which holds coverage. With uFont set it becomes the alpha
// of a white texel, so that text takes the vertex colour.
const char* kFlatFs = R"(#version 300 es
precision mediump float;
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uFont;
out vec4 frag;
void main() {
    vec4 t = texture(uTex, vUV);
    if (uFont == 1) t = vec4(1.0, 1.0, 1.0, t.r);
    frag = t * vColor;
})";

// Returns 0 on failure, after printing the driver's log and deleting the shader, so the caller has
// nothing to free.
GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::cerr << "outpost: shader does not compile: " << log << "\n";
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Both stages are compiled before either is checked, so one start reports the errors of both. Once
// attached, the shaders can be deleted at once: GL keeps them for as long as the program needs
// them.
GLuint Link(const char* vs, const char* fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        glDeleteShader(v);  // deleting 0 is ignored
        glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        std::cerr << "outpost: shaders do not link: " << log << "\n";
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

Renderer::Renderer() = default;
// If Init has made GL objects, this issues GL calls, so the renderer must be destroyed while its
// context is still current.
Renderer::~Renderer() { Release(); }

// Frees everything Init and the frames made, whatever state a failed start left behind
// (deleting name 0 is ignored). A renderer never started may have no GL context to call.
void Renderer::Release() {
    // This flag, not ready_, is the test, because an Init that failed halfway has objects to free
    // but never became ready.
    if (!madeGlObjects_) return;
    for (auto* set : {&meshes_, &shadowMeshes_})
        for (Mesh& m : *set) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
            m = {};
        }
    for (auto& [name, tex] : textures_) glDeleteTextures(1, &tex);
    textures_.clear();
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteVertexArrays(1, &flatVao_);
    glDeleteBuffers(1, &flatVbo_);
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTex_);
    glDeleteProgram(litProgram_);
    glDeleteProgram(shadowProgram_);
    glDeleteProgram(flatProgram_);
    // Zeroed names make a second Release harmless and let Init start afresh on the same object.
    instanceVbo_ = flatVao_ = flatVbo_ = shadowFbo_ = shadowTex_ = 0;
    litProgram_ = shadowProgram_ = flatProgram_ = 0;
    ready_ = false;
    madeGlObjects_ = false;
}

// Can be called again: the old objects go first. madeGlObjects_ is set before the first GL object
// is made, so that Release also cleans up when only some of the programs linked. A missing shadow
// map does not make Init fail.
bool Renderer::Init(const std::filesystem::path& assetsDir, const RendererOptions& options) {
    Release();
    assetsDir_ = assetsDir;
    madeGlObjects_ = true;
    if (!CreatePrograms(options)) {
        Release();
        return false;
    }
    CreateMeshes();
    CreateShadowMap(options.shadowMapSize);
    ready_ = true;
    return true;
}

// A replacement supplies both stages of its program, and must keep the attribute locations and
// uniform names of the built-in one. A uniform the program lacks gets location -1, which GL
// ignores when it is set.
bool Renderer::CreatePrograms(const RendererOptions& options) {
    auto link = [](const std::optional<ShaderSource>& replaced, const char* vs, const char* fs) {
        return replaced ? Link(replaced->vertex.c_str(), replaced->fragment.c_str()) : Link(vs, fs);
    };
    litProgram_ = link(options.lit, kLitVs, kLitFs);
    shadowProgram_ = link(options.shadow, kShadowVs, kShadowFs);
    flatProgram_ = link(options.flat, kFlatVs, kFlatFs);
    if (!litProgram_ || !shadowProgram_ || !flatProgram_) return false;
    litU_.viewProj = glGetUniformLocation(litProgram_, "uViewProj");
    litU_.lightViewProj = glGetUniformLocation(litProgram_, "uLightViewProj");
    litU_.lightDir = glGetUniformLocation(litProgram_, "uLightDir");
    litU_.lightColor = glGetUniformLocation(litProgram_, "uLightColor");
    litU_.ambient = glGetUniformLocation(litProgram_, "uAmbient");
    litU_.shadowStrength = glGetUniformLocation(litProgram_, "uShadowStrength");
    litU_.shadows = glGetUniformLocation(litProgram_, "uShadows");
    litU_.shadowMap = glGetUniformLocation(litProgram_, "uShadowMap");
    shadowU_.lightViewProj = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    flatU_.mvp = glGetUniformLocation(flatProgram_, "uMVP");
    flatU_.tex = glGetUniformLocation(flatProgram_, "uTex");
    flatU_.font = glGetUniformLocation(flatProgram_, "uFont");
    // Samplers never change unit.
    glUseProgram(litProgram_);
    // glUniform writes to the program in use, so each sampler is set while its own program is
    // bound. Unit 1 stays with the shadow map and unit 0 serves sprites and glyphs.
    glUniform1i(litU_.shadowMap, 1);
    glUseProgram(flatProgram_);
    glUniform1i(flatU_.tex, 0);
    glUseProgram(0);
    return true;
}

void Renderer::CreateMeshes() {
    using Instance = RenderQueue::MeshInstance;
    glGenBuffers(1, &instanceVbo_);
    // The first half of the loop builds the full shapes, the second the shadow ones. With six
    // primitives, k = 8 would give shape 2 in its shadow detail.
    for (int k = 0; k < 2 * kPrimitiveCount; ++k) {
        const int i = k % kPrimitiveCount;
        const bool shadow = k >= kPrimitiveCount;
        const MeshData data = MakePrimitive(static_cast<PrimitiveType>(i), shadow ? MeshDetail::Shadow : MeshDetail::Full);
        Mesh& m = (shadow ? shadowMeshes_ : meshes_)[i];
        // Six floats for each vertex, position then normal: a stride of 24 bytes with the normal
        // at byte 12. The attribute pointers below depend on this layout.
        std::vector<float> interleaved;
        interleaved.reserve(data.positions.size() * 6);
        for (size_t v = 0; v < data.positions.size(); ++v) {
            const Vec3 p = data.positions[v], n = data.normals[v];
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glGenBuffers(1, &m.ibo);
        // The index buffer binding is stored in the vertex array, so it has to be made while m.vao
        // is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<int>(data.indices.size());
        // glVertexAttribPointer records the array buffer bound at that moment. Switching here
        // makes locations 2 to 6 read from the shared instance buffer, while 0 and 1 stay with the
        // shape's own vertices.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // A matrix attribute takes four locations, one for each column, at byte offsets 0, 16, 32
        // and 48. This relies on model being the first member of MeshInstance. The divisor of 1
        // advances the data once per instance instead of once per vertex.
        for (int c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(2 + c);
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(c * 4 * sizeof(float)));
            glVertexAttribDivisor(2 + c, 1);
        }
        glEnableVertexAttribArray(6);
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(offsetof(Instance, color)));
        glVertexAttribDivisor(6, 1);
    }
    // One layout for all flat triangles, in the world and on the screen; DrawList2D refills its
    // buffer for each list.
    glGenVertexArrays(1, &flatVao_);
    glBindVertexArray(flatVao_);
    glGenBuffers(1, &flatVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(DrawVertex),
                          reinterpret_cast<void*>(offsetof(DrawVertex, color)));
    glBindVertexArray(0);
}

void Renderer::CreateShadowMap(int size) {
    shadowSize_ = size;
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of a comparison, as sampler2DShadow requires: 1 where the point
    // is no farther from the light than the stored depth. With linear filtering the results of
    // neighbouring texels can be blended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // The framebuffer holds depth alone, so colour writes and reads are switched off for it.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return;
    // Not fatal: DrawScene takes a zero shadowFbo_ to mean that there are no shadows, whatever the
    // light asks for.
    std::cerr << "outpost: no shadow map on this GPU; drawing without shadows\n";
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTex_);
    shadowFbo_ = shadowTex_ = 0;
}

// Only records the size; the next Render uses it for the viewport and the screen projection. Both
// sizes are 0 until this is called.
void Renderer::Resize(int width, int height) {
    width_ = width;
    height_ = height;
}

// The name must not be in textures_ yet, as both callers check: overwriting an entry would lose
// the only handle to the old texture.
void Renderer::UploadTexture(const std::string& name, int width, int height, bool singleChannel,
                             const uint8_t* pixels) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are tightly packed. With GL's default alignment of 4, a one-channel image 5 texels wide
    // would be read as 8 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (singleChannel) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        // No mipmaps are made for this kind, so the filter must not ask for them, or the texture
        // would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures_[name] = tex;
}

// Loads a sprite on first use and keeps it until Release. The white fallback is stored under the
// missing sprite's name, so the file is not tried again and the message is printed once. The glyph
// atlas is found here only because Render uploads it before any layer is drawn.
uint32_t Renderer::Texture(const std::string& requested) {
    const std::string name = requested.empty() ? "white" : requested;
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    ImageData img = LoadSpriteImage(assetsDir_, name);
    if (!img.Valid()) {
        std::cerr << "outpost: no sprite '" << name << "' (sprites/" << name << ".png); drawn plain\n";
        img = GenerateImage("white");
    }
    UploadTexture(name, img.width, img.height, false, img.rgba.data());
    return textures_[name];
}

// The caller binds the program and sets depth and blend state; this only uploads the instances and
// draws them. An empty list costs no GL call.
void Renderer::DrawInstances(PrimitiveType primitive, const std::vector<RenderQueue::MeshInstance>& list,
                             bool shadowPass) {
    if (list.empty()) return;
    const Mesh& m = (shadowPass ? shadowMeshes_ : meshes_)[static_cast<size_t>(primitive)];
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Respecifying the whole buffer gives it new storage, so draws already issued keep the
    // instances they were given.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(list[0])), list.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(m.vao);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list.size()));
    ++stats_.drawCalls;
    // A shape of 36 indices drawn 10 times counts 12 * 10 = 120 triangles. Shadow draws are
    // included here and in the draw calls, but not in instances.
    stats_.triangles += m.indexCount / 3 * static_cast<int>(list.size());
    if (!shadowPass) stats_.instances += static_cast<int>(list.size());
}

// Leaves depth writes off and blending on, which suits the next list; Render restores both after
// the last one. Batches are drawn in list order, so later ones cover earlier ones.
void Renderer::DrawList2D(const DrawList& list, const Mat4& mvp, bool depthTest) {
    if (list.Empty()) return;
    glUseProgram(flatProgram_);
    glUniformMatrix4fv(flatU_.mvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glBindVertexArray(flatVao_);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(DrawVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the surface keeps its coverage: alpha 0.5 over an opaque
    // pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (const DrawBatch& b : list.batches) {
        glUniform1i(flatU_.font, b.texture == kFontTexture ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, Texture(b.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(b.count / 3);
    }
}

// The statistics are reset before the ready check, so a renderer that is not ready reports zeros.
// Without a view the whole scene is skipped, world layers included, and only the screen layers are
// drawn.
void Renderer::Render(const RenderQueue& queue) {
    const auto started = std::chrono::steady_clock::now();
    stats_ = {};
    if (!ready_) return;
    if (const GlyphAtlas& glyphs = queue.Glyphs(); glyphs.coverage && !textures_.count(kFontTexture))
        UploadTexture(kFontTexture, glyphs.size, glyphs.size, true, glyphs.coverage->data());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor box, so both are reset before it. The clear
    // covers the whole surface, including what lies outside the scene's viewport.
    glDepthMask(GL_TRUE);
    glClearColor(0.1f, 0.1f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);

    if (queue.GetView()) DrawScene(queue);

    // Screen layers over the whole surface: UI, then the overlay.
    glViewport(0, 0, width_, height_);
    // Top and bottom are swapped so that y grows downwards from the top left corner: on an 800 by
    // 600 surface, (0, 0) maps to (-1, 1) and (800, 600) to (1, -1).
    const Mat4 screen = glm::ortho(0.0f, static_cast<float>(width_), static_cast<float>(height_), 0.0f, -1.0f, 1.0f);
    for (const DrawList* layer : queue.ScreenLayers()) DrawList2D(*layer, screen, false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    stats_.frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// The queue must have a view, as Render has checked. The order is shadow map, solid shapes,
// blended shapes, ribbons and rectangles, then world layers: blended items need the solid depth in
// place first.
void Renderer::DrawScene(const RenderQueue& queue) {
    const RenderQueue::View& view = *queue.GetView();
    const Rect& vp = view.viewport;
    // The viewport does not limit glClear, so the scissor box keeps the background colour inside
    // the view's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
              static_cast<GLsizei>(vp.height));
    glClearColor(view.background.r, view.background.g, view.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const Mat4 viewProj = view.projection * view.view;
    const RenderQueue::Light light = queue.GetLight().value_or(RenderQueue::Light{});
    const Vec3 lightDir = light.direction;

    // Light and shadow map.
    Mat4 lightViewProj(1);
    const bool shadows = light.shadows && shadowFbo_;
    if (shadows) {
        const Vec3 eye = view.eye, fwd = view.forward;
        // The map is centred half the shadow distance ahead or, when looking down, where the view
        // ray meets the ground at y = 0, but no farther than the shadow distance. From a height of
        // 10 with fwd.y = -0.5 that is 20 ahead; from 30 it would be 60, cut to 40 at the default
        // distance. The -0.05 limit keeps near-level views out of the division.
        Vec3 centre = eye + fwd * (light.shadowDistance * 0.5f);
        if (fwd.y < -0.05f) centre = eye + fwd * std::min(-eye.y / fwd.y, light.shadowDistance);
        // Half the width of the covered square: a distance of 40 spans 40 metres, about 2 cm a
        // texel in a map of 2048.
        const float r = light.shadowDistance * 0.5f;
        // With the light almost vertical, the usual up vector would be parallel to it and the view
        // matrix would degenerate.
        const Vec3 up = std::abs(lightDir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        // The light's eye sits 100 back from the centre, so near 1 and far 250 take in casters
        // from 99 before the centre to 150 beyond it.
        const Mat4 lv = glm::lookAtLH(centre - lightDir * 100.0f, centre, up);
        // The NO variant maps depth to -1..1, which the lit shader turns into 0..1.
        lightViewProj = glm::orthoLH_NO(-r, r, -r, r, 1.0f, 250.0f) * lv;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_, shadowSize_);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // Pushes the stored depth slightly away from the light, so that surfaces do not shadow
        // themselves; the shader's bias adds to this. It must be off again before the scene is
        // drawn.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(shadowProgram_);
        glUniformMatrix4fv(shadowU_.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        for (int p = 0; p < kPrimitiveCount; ++p) {
            const auto primitive = static_cast<PrimitiveType>(p);
            DrawInstances(primitive, queue.Casters(primitive), true);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
               static_cast<GLsizei>(vp.height));

    glUseProgram(litProgram_);
    glUniformMatrix4fv(litU_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(litU_.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glUniform3f(litU_.lightDir, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(litU_.lightColor, light.color.r, light.color.g, light.color.b);
    glUniform3f(litU_.ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform1f(litU_.shadowStrength, light.shadowStrength);
    glUniform1i(litU_.shadows, shadows ? 1 : 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    // Back to unit 0, so that later texture binds do not displace the shadow map on unit 1.
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    // Equal depth has to pass: the second draw of a blended run lands exactly on the depth that
    // its first draw wrote.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    for (int p = 0; p < kPrimitiveCount; ++p) {
        const auto primitive = static_cast<PrimitiveType>(p);
        DrawInstances(primitive, queue.Solid(primitive), false);
    }

    // Blended shapes, far to near, in runs of the same shape.
    if (!queue.Blended().empty()) {
        // Depth is the view-space z of the shape's origin, so a large shape is sorted by that one
        // point. The pointers refer to the queue, which stays unchanged during the render.
        struct Blended {
            float depth;
            const RenderQueue::BlendedMesh* mesh;
        };
        std::vector<Blended> order;
        order.reserve(queue.Blended().size());
        for (const RenderQueue::BlendedMesh& b : queue.Blended())
            order.push_back({(view.view * b.instance.model[3]).z, &b});
        // Larger z is farther away and comes first. The stable sort keeps shapes at equal depth in
        // the order they were submitted, so they do not swap from frame to frame.
        std::stable_sort(order.begin(), order.end(), [](const Blended& a, const Blended& b) { return a.depth > b.depth; });
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // Each run first lays down its depth alone, so only the nearest surface of a shape
        // is blended (its far side would otherwise darken it twice).
        auto drawRun = [&](PrimitiveType primitive, const std::vector<RenderQueue::MeshInstance>& run) {
            // The first draw writes depth with colour off, the second blends colour with depth
            // writes off. The depth is laid down for the whole run, so where its shapes overlap
            // only the nearest surface shows.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_TRUE);
            DrawInstances(primitive, run, false);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(GL_FALSE);
            DrawInstances(primitive, run, false);
        };
        std::vector<RenderQueue::MeshInstance> run;
        PrimitiveType runPrimitive = order.front().mesh->primitive;
        // Only neighbours in depth order are joined, since gathering all of one shape would break
        // far to near. Shapes A, A, B, A make three runs and so six draws.
        for (const Blended& b : order) {
            if (b.mesh->primitive != runPrimitive) {
                drawRun(runPrimitive, run);
                run.clear();
                runPrimitive = b.mesh->primitive;
            }
            run.push_back(b.mesh->instance);
        }
        // The loop draws a run only when the shape changes, so the last one is still pending here.
        drawRun(runPrimitive, run);
        glDepthMask(GL_TRUE);
    }

    // Ribbons and rectangles, turned to the camera, in one list.
    worldDraw_.Clear();
    const Vec3 eye = view.eye;
    const auto& points = queue.RibbonPoints();
    for (const RenderQueue::Range& ribbon : queue.Ribbons()) {
        if (ribbon.count < 2) continue;
        DrawVertex prevLeft{}, prevRight{};
        for (size_t k = 0; k < ribbon.count; ++k) {
            const size_t i = ribbon.first + k;
            // The direction at a point runs from its previous to its next neighbour, which smooths
            // the bends; at either end the point stands in for the neighbour it lacks.
            const Vec3 a = points[k > 0 ? i - 1 : i].position;
            const Vec3 b = points[k + 1 < ribbon.count ? i + 1 : i].position;
            // Perpendicular to both the strip and the line to the eye. For b - a = (2, 0, 0) and
            // the eye at (0, 0, -5) from the point, the cross product is (0, 10, 0), so a width of
            // 0.4 puts the edges 0.2 above and below.
            Vec3 side = glm::cross(b - a, eye - points[i].position);
            const float len = glm::length(side);
            // Coinciding points, or a strip seen end on, give no usable side. A zero vector
            // pinches the strip there instead of dividing by zero.
            side = len > 1e-6f ? side / len : Vec3(0);
            const float w = points[i].width * 0.5f;
            const DrawVertex left{points[i].position + side * w, {0, 0}, points[i].color};
            const DrawVertex right{points[i].position - side * w, {1, 1}, points[i].color};
            if (k > 0) {
                // Two triangles join each pair of edge points to the previous pair, so 5 points
                // give 8 triangles.
                worldDraw_.AddTriangle("", prevLeft, prevRight, right);
                worldDraw_.AddTriangle("", prevLeft, right, left);
            }
            prevLeft = left;
            prevRight = right;
        }
    }
    // The camera's right and up in the world: the first two rows of the view's rotation.
    const Vec3 right(view.view[0][0], view.view[1][0], view.view[2][0]);
    const Vec3 up(view.view[0][1], view.view[1][1], view.view[2][1]);
    for (const RenderQueue::Billboard& b : queue.Billboards()) {
        // The corners go round the rectangle from min. A bar with min (0, 0) and max (0.5, 0.1)
        // starts at the anchor and extends 0.5 to the camera's right.
        const Vec3 corners[4] = {b.anchor + right * b.min.x + up * b.min.y, b.anchor + right * b.max.x + up * b.min.y,
                                 b.anchor + right * b.max.x + up * b.max.y, b.anchor + right * b.min.x + up * b.max.y};
        worldDraw_.AddQuad("", corners, {0, 0}, {1, 1}, b.color);
    }
    // Tested against the scene's depth but not written to it, so shapes in front hide these items,
    // while among themselves the later one is drawn on top.
    DrawList2D(worldDraw_, viewProj, true);
    for (const DrawList* layer : queue.WorldLayers()) DrawList2D(*layer, viewProj, true);
}

// The image is sized before the ready check, so a renderer that is not ready returns one filled
// with zeros.
ImageData Renderer::ReadPixels() const {
    ImageData img;
    img.width = width_;
    img.height = height_;
    img.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    if (!ready_ || width_ <= 0 || height_ <= 0) return img;
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows(img.rgba.size());
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL delivers the bottom row first, so the rows are copied in reverse: with a height of 3,
    // image row 0 comes from row 2.
    const size_t stride = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::copy_n(&rows[static_cast<size_t>(height_ - 1 - y) * stride], stride, &img.rgba[static_cast<size_t>(y) * stride]);
    // The surface's alpha is meaningless for a screenshot.
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

// Returns false only when writing the file fails. WritePng's error text is printed straight after
// "it", so it has to read as the rest of that sentence.
bool Renderer::SaveScreenshot(const std::filesystem::path& file) const {
    const ImageData img = ReadPixels();
    std::string error;
    if (!WritePng(file, img, &error)) {
        std::cerr << "outpost: cannot write the screenshot to '" << file.string() << "': it " << error << "\n";
        return false;
    }
    return true;
}

}  // namespace outpost
