#include "platform/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/Scene.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Particles.h"
#include "platform/render/Primitives.h"

namespace outpost {

namespace {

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

const char* kShadowVs = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=2) in vec4 iM0;
layout(location=3) in vec4 iM1;
layout(location=4) in vec4 iM2;
layout(location=5) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); })";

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

GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }


}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() { Release(); }

void Renderer::Release() {
    if (!ready_) return;
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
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
    ready_ = false;
}

bool Renderer::Init(const std::filesystem::path& assetsDir) {
    assetsDir_ = assetsDir;
    litProgram_ = Link(kLitVs, kLitFs);
    shadowProgram_ = Link(kShadowVs, kShadowFs);
    flatProgram_ = Link(kFlatVs, kFlatFs);
    if (!litProgram_ || !shadowProgram_ || !flatProgram_) return false;

    glGenBuffers(1, &instanceVbo_);
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const MeshData data = MakePrimitive(static_cast<PrimitiveType>(i));
        Mesh& m = meshes_[i];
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
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<int>(data.indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        for (int c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(2 + c);
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(c * 4 * sizeof(float)));
            glVertexAttribDivisor(2 + c, 1);
        }
        glEnableVertexAttribArray(6);
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(16 * sizeof(float)));
        glVertexAttribDivisor(6, 1);
    }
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

    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool shadowOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!shadowOk) std::cerr << "outpost: no shadow map on this GPU; drawing without shadows\n";
    if (!shadowOk) {
        glDeleteFramebuffers(1, &shadowFbo_);
        shadowFbo_ = 0;
    }
    ready_ = true;
    return true;
}

void Renderer::Resize(int width, int height) {
    width_ = width;
    height_ = height;
}

uint32_t Renderer::Texture(const std::string& requested) {
    const std::string name = requested.empty() ? "white" : requested;
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    ImageData img = LoadSpriteImage(assetsDir_, name);
    if (!img.Valid()) {
        std::cerr << "outpost: no sprite '" << name << "' (sprites/" << name << ".png); drawn plain\n";
        img = GenerateImage("white");
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures_[name] = tex;
    return tex;
}

void Renderer::DrawInstances(int primitive, const std::vector<Instance>& list, bool shadowPass) {
    if (list.empty()) return;
    const Mesh& m = meshes_[primitive];
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data(), GL_STREAM_DRAW);
    glBindVertexArray(m.vao);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list.size()));
    ++stats_.drawCalls;
    stats_.triangles += m.indexCount / 3 * static_cast<int>(list.size());
    if (!shadowPass) stats_.instances += static_cast<int>(list.size());
}

void Renderer::DrawList2D(const DrawList& list, const Mat4& mvp, bool depthTest) {
    if (list.Empty()) return;
    glUseProgram(flatProgram_);
    glUniformMatrix4fv(U(flatProgram_, "uMVP"), 1, GL_FALSE, glm::value_ptr(mvp));
    glUniform1i(U(flatProgram_, "uTex"), 0);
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
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (const DrawBatch& b : list.batches) {
        const bool font = b.texture == kFontTexture;
        glUniform1i(U(flatProgram_, "uFont"), font ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, Texture(b.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(b.count / 3);
    }
}

void Renderer::Render(Scene& scene) {
    const auto started = std::chrono::steady_clock::now();
    stats_ = {};
    if (!ready_) return;
    GlyphAtlas glyphs;
    if (!textures_.count(kFontTexture))
        scene.ForEachSystem<DrawLayerSource>([&](DrawLayerSource& s) {
            if (!glyphs.coverage) glyphs = s.Glyphs();
        });
    if (glyphs.coverage) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, glyphs.size, glyphs.size, 0, GL_RED, GL_UNSIGNED_BYTE,
                     glyphs.coverage->data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textures_[kFontTexture] = tex;
    }

    Camera* cam = Camera::Main(scene);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.1f, 0.1f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);

    if (cam) {
        const Rect vp = cam->PixelRect();
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
                  static_cast<GLsizei>(vp.height));
        glClearColor(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);

        const Mat4 viewProj = cam->ViewProjection();
        const Mat4 view = cam->ViewMatrix();
        // Gather: solid shapes by primitive, blended ones with their depth.
        std::array<std::vector<Instance>, kPrimitiveCount> solid, casters;
        struct Blended {
            float depth;
            int primitive;
            Instance instance;
        };
        std::vector<Blended> blended;
        for (MeshRenderer* mr : scene.FindAll<MeshRenderer>()) {
            if (!mr->Enabled() || mr->color.a <= 0) continue;
            const int p = static_cast<int>(mr->primitive);
            const Instance inst{mr->ModelMatrix(), {mr->color.r, mr->color.g, mr->color.b, mr->color.a}};
            if (mr->color.a >= 1) {
                solid[p].push_back(inst);
                if (mr->castShadows) casters[p].push_back(inst);
            } else {
                blended.push_back({(view * inst.model[3]).z, p, inst});
            }
        }
        for (ParticleBurst* pb : scene.FindAll<ParticleBurst>()) {
            if (!pb->Enabled()) continue;
            const int p = static_cast<int>(pb->primitive);
            for (const auto& part : pb->Particles()) {
                const Color c = pb->ColorAt(part.age);
                if (c.a <= 0) continue;
                const float s = pb->SizeAt(part.age);
                Instance inst{glm::scale(glm::translate(Mat4(1), part.position), Vec3(s)), {c.r, c.g, c.b, c.a}};
                if (c.a >= 1)
                    solid[p].push_back(inst);
                else
                    blended.push_back({(view * Vec4(part.position, 1)).z, p, inst});
            }
        }

        // Light and shadow map.
        Light* light = nullptr;
        for (Light* l : scene.FindAll<Light>())
            if (l->Enabled()) {
                light = l;
                break;
            }
        const Vec3 lightDir = light ? light->Direction() : glm::normalize(Vec3(0.3f, -1, 0.4f));
        Mat4 lightViewProj(1);
        const bool shadows = light && light->shadows && shadowFbo_;
        if (shadows) {
            const Vec3 eye = cam->Position(), fwd = cam->Forward();
            Vec3 centre = eye + fwd * (light->shadowDistance * 0.5f);
            if (fwd.y < -0.05f) centre = eye + fwd * std::min(-eye.y / fwd.y, light->shadowDistance);
            const float r = light->shadowDistance * 0.5f;
            const Vec3 up = std::abs(lightDir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
            const Mat4 lv = glm::lookAtLH(centre - lightDir * 100.0f, centre, up);
            lightViewProj = glm::orthoLH_NO(-r, r, -r, r, 1.0f, 250.0f) * lv;
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glViewport(0, 0, shadowSize_, shadowSize_);
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 2.0f);
            glUseProgram(shadowProgram_);
            glUniformMatrix4fv(U(shadowProgram_, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
            for (int p = 0; p < kPrimitiveCount; ++p) DrawInstances(p, casters[p], true);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
                   static_cast<GLsizei>(vp.height));

        glUseProgram(litProgram_);
        glUniformMatrix4fv(U(litProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(U(litProgram_, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        const Color lc = light ? light->color : Color{1, 1, 1, 1};
        const float li = light ? light->intensity : 1.0f;
        const Color amb = light ? light->ambient : Color{0.45f, 0.45f, 0.5f, 1};
        glUniform3f(U(litProgram_, "uLightDir"), lightDir.x, lightDir.y, lightDir.z);
        glUniform3f(U(litProgram_, "uLightColor"), lc.r * li, lc.g * li, lc.b * li);
        glUniform3f(U(litProgram_, "uAmbient"), amb.r, amb.g, amb.b);
        glUniform1f(U(litProgram_, "uShadowStrength"), light ? light->shadowStrength : 0.0f);
        glUniform1i(U(litProgram_, "uShadows"), shadows ? 1 : 0);
        glUniform1i(U(litProgram_, "uShadowMap"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glActiveTexture(GL_TEXTURE0);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        for (int p = 0; p < kPrimitiveCount; ++p) DrawInstances(p, solid[p], false);

        // Blended shapes, far to near, in runs of the same shape.
        if (!blended.empty()) {
            std::stable_sort(blended.begin(), blended.end(),
                             [](const Blended& a, const Blended& b) { return a.depth > b.depth; });
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            // Each run first lays down its depth alone, so only the nearest surface of a shape
            // is blended (its far side would otherwise darken it twice).
            auto drawRun = [&](int primitive, const std::vector<Instance>& run) {
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                glDepthMask(GL_TRUE);
                DrawInstances(primitive, run, false);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDepthMask(GL_FALSE);
                DrawInstances(primitive, run, false);
            };
            std::vector<Instance> run;
            int runPrimitive = blended.front().primitive;
            for (const Blended& b : blended) {
                if (b.primitive != runPrimitive) {
                    drawRun(runPrimitive, run);
                    run.clear();
                    runPrimitive = b.primitive;
                }
                run.push_back(b.instance);
            }
            drawRun(runPrimitive, run);
            glDepthMask(GL_TRUE);
        }

        // Trails: ribbons facing the camera.
        DrawList trails;
        const Vec3 eye = cam->Position();
        for (TrailRenderer* tr : scene.FindAll<TrailRenderer>()) {
            if (!tr->Enabled()) continue;
            const auto& pts = tr->Points();
            if (pts.size() < 2) continue;
            const double now = tr->Now();
            std::vector<DrawVertex> left, right;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Vec3 a = pts[i > 0 ? i - 1 : i].position, b = pts[i + 1 < pts.size() ? i + 1 : i].position;
                Vec3 side = glm::cross(b - a, eye - pts[i].position);
                const float len = glm::length(side);
                side = len > 1e-6f ? side / len : Vec3(0);
                const float t = tr->time > 0 ? std::clamp(static_cast<float>((now - pts[i].time) / tr->time), 0.0f, 1.0f) : 1;
                const float w = (tr->startWidth + (tr->endWidth - tr->startWidth) * t) * 0.5f;
                const Color& c0 = tr->startColor;
                const Color& c1 = tr->endColor;
                const Vec4 c(c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t, c0.b + (c1.b - c0.b) * t,
                             c0.a + (c1.a - c0.a) * t);
                left.push_back({pts[i].position + side * w, {0, 0}, c});
                right.push_back({pts[i].position - side * w, {1, 1}, c});
            }
            for (size_t i = 0; i + 1 < left.size(); ++i) {
                trails.AddTriangle("", left[i], right[i], right[i + 1]);
                trails.AddTriangle("", left[i], right[i + 1], left[i + 1]);
            }
        }
        DrawList2D(trails, viewProj, true);
        scene.ForEachSystem<DrawLayerSource>([&](const DrawLayerSource& s) {
            if (const DrawList* layer = s.WorldLayer()) DrawList2D(*layer, viewProj, true);
        });
    }

    // Screen layers over the whole surface, in system order: UI, then the overlay.
    glViewport(0, 0, width_, height_);
    const Mat4 screen = glm::ortho(0.0f, static_cast<float>(width_), static_cast<float>(height_), 0.0f, -1.0f, 1.0f);
    scene.ForEachSystem<DrawLayerSource>([&](const DrawLayerSource& s) {
        if (const DrawList* layer = s.ScreenLayer()) DrawList2D(*layer, screen, false);
    });
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    stats_.frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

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
    const size_t stride = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::copy_n(&rows[static_cast<size_t>(height_ - 1 - y) * stride], stride, &img.rgba[static_cast<size_t>(y) * stride]);
    // The surface's alpha is meaningless for a screenshot.
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

bool Renderer::SaveScreenshot(const std::filesystem::path& file) const {
    const ImageData img = ReadPixels();
    if (!WritePng(file, img)) {
        std::cerr << "outpost: cannot write the screenshot to '" << file.string() << "'\n";
        return false;
    }
    return true;
}

}  // namespace outpost
