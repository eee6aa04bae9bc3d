#include "platform/render/gl/GlSceneRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/ViewFade.h"
#include "platform/ui/Canvas.h"

namespace {

// Per instance: model matrix (16), normal matrix columns (9), wobble parameters (4).
constexpr int INSTANCE_FLOATS = 29;
constexpr GLsizei INSTANCE_STRIDE = INSTANCE_FLOATS * sizeof(float);
constexpr int PARTICLE_FLOATS = 8;  // position and size, colour

enum Style { STYLE_STANDARD = 0, STYLE_CHARACTER = 1, STYLE_GEM = 2, STYLE_UNLIT = 3 };

// A jelly wobble: a bulge that runs up and down the body while it squashes the other way. The
// lit pass and the shadow pass share it, so a wobbling body's shadow moves with it. Only the
// programs for characters have it (WOBBLE 1): the others would pay for it on every vertex.
#define WOBBLE_GLSL \
  "#if WOBBLE\n" \
  "vec3 Wobble(vec3 p, vec4 params) {\n" \
  "  float w = params.x;\n" \
  "  if (w == 0.0) return p;\n" \
  "  float wave = sin(params.y + p.y * 4.0);\n" \
  "  float sway = sin(params.y * 0.61 + 1.3);\n" \
  "  p.xz *= 1.0 + w * wave;\n" \
  "  p.y *= 1.0 - 0.5 * w * wave;\n" \
  "  p.x += w * 0.35 * sway * (p.y + 0.5);\n" \
  "  return p;\n" \
  "}\n" \
  "#else\n" \
  "vec3 Wobble(vec3 p, vec4 params) { return p; }\n" \
  "#endif\n"

// Built per style like the fragment shader below, with WOBBLE and INFLATE (the outline's shell,
// drawn flat) defined in front of it.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
layout(location = 10) in vec4 aParams;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uInflate;  // the outline's shell: pushed out along the normals, in world units
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLight;  // the light's projection is orthographic: no division by w
flat out float vFade;  // one per instance
)" WOBBLE_GLSL R"(
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(Wobble(aPosition, aParams), 1.0);
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
#if INFLATE
  if (uInflate > 0.0) world.xyz += normalize(vNormal) * uInflate;
#endif
  vWorld = world.xyz;
  vLight = (uLightViewProj * world).xyz;
  vFade = aParams.z;
  gl_Position = uViewProj * world;
}
)";

// Built once per style (STYLE_... below, defined in front of it): a software renderer runs both
// sides of a per-pixel branch, so each kind of surface pays only for its own shading.
const char* kLitFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLight;
flat in float vFade;
uniform vec4 uColor;
uniform float uGlow;  // a character that glows: lit less by the sun, brighter at its rim
uniform vec3 uSunDirection;  // the way the light travels
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform float uShadowsOn;
uniform vec2 uShadowTexel;
uniform vec3 uCameraPosition;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;

float Shadow(vec3 normal, vec3 toLight) {
  if (uShadowsOn < 0.5) return 1.0;
  vec3 p = vLight * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float slope = 1.0 - clamp(dot(normal, toLight), 0.0, 1.0);
  float bias = 0.0015 + 0.004 * slope;
  // 2 x 2 taps through the hardware's 2 x 2 compare filter, each a texel and a bit off the
  // middle: soft edges at a quarter of the reads of a 4 x 4 grid.
  vec2 o = uShadowTexel * 1.2;
  float z = p.z - bias;
  float sum = texture(uShadowMap, vec3(p.x - o.x, p.y - o.y, z)) + texture(uShadowMap, vec3(p.x + o.x, p.y - o.y, z)) +
              texture(uShadowMap, vec3(p.x - o.x, p.y + o.y, z)) + texture(uShadowMap, vec3(p.x + o.x, p.y + o.y, z));
  return sum * 0.25;
}

void main() {
  vec3 base = uColor.rgb;
#if STYLE == 3
  fragColor = vec4(uColor.rgb, uColor.a * vFade);
#else
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 l = -uSunDirection;
  vec3 v = normalize(uCameraPosition - vWorld);
  float ndl = dot(n, l);
  // Wrapped diffuse: the dark side never goes flat, the toy look.
  float diffuse = clamp((ndl + 0.4) / 1.4, 0.0, 1.0);
  float lit = ndl > 0.0 ? Shadow(n, l) : 1.0;
  float direct = diffuse * mix(1.0 - uShadowStrength, 1.0, lit);
  // Ambient plus sun reach about 1 on a lit top face, so pale colours keep their shade and
  // shadows still show on white.
  float sky = n.y * 0.5 + 0.5;
  vec3 ambient = uAmbient * mix(0.8, 1.05, sky);
  vec3 color = base * (ambient + uSunColor * direct * 0.55);
  vec3 h = normalize(l + v);
  float facing = max(dot(n, h), 0.0);
  float rimBase = 1.0 - max(dot(n, v), 0.0);
  // Whole powers by squaring: a software renderer's pow is an exp2 and a log2 per pixel.
  float f2 = facing * facing, f4 = f2 * f2, f8 = f4 * f4, f16 = f8 * f8;
#if STYLE == 1
  color += mix(base, vec3(1.0), 0.55) * (rimBase * rimBase * sqrt(rimBase)) * 0.45;  // rimBase^2.5
  color += vec3(f16 * f2 * 0.22 * lit);  // facing^18
  color = mix(color, base * (0.95 + 0.3 * n.y) + mix(base, vec3(1.0), 0.6) * rimBase * rimBase * 0.8, uGlow);
#elif STYLE == 2
  color += vec3(f16 * f16 * f8 * 0.9 * lit) + mix(base, vec3(1.0), 0.5) * (rimBase * rimBase) * 0.35;  // ^40, ^2
#else
  color += vec3(f16 * f8 * 0.06 * lit);  // facing^24
#endif
  fragColor = vec4(color, uColor.a * vFade);
#endif
}
)";

const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 10) in vec4 aParams;
uniform mat4 uLightViewProj;
)" WOBBLE_GLSL R"(
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  gl_Position = uLightViewProj * model * vec4(Wobble(aPosition, aParams), 1.0);
}
)";

// Depth only: the map has no colour to write.
const char* kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPositionSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uCameraPosition;
out vec2 vUv;
out vec4 vColor;
void main() {
  // Each sprite is drawn a radius nearer the camera and shrunk to keep its size on screen, so
  // it stands in front of the track it flies over instead of cutting a hard edge into it.
  vec3 centre = aPositionSize.xyz;
  float radius = 0.5 * aPositionSize.w;
  vec3 toCamera = uCameraPosition - centre;
  float distance = length(toCamera);
  float pull = min(radius, max(distance - 0.05, 0.0));
  float keep = distance > 0.0 ? (distance - pull) / distance : 1.0;
  centre += toCamera / max(distance, 1e-4) * pull;
  vec3 p = centre + (uRight * aCorner.x + uUp * aCorner.y) * aPositionSize.w * keep;
  vUv = aCorner * 2.0;
  vColor = aColor;
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = length(vUv);
  float a = 1.0 - smoothstep(0.55, 1.0, r);
  if (a <= 0.0) discard;
  fragColor = vec4(vColor.rgb * (1.1 - 0.25 * r), vColor.a * a);
}
)";

Style StyleOf(const Material& m) {
  switch (m.shading()) {
    case Shading::CHARACTER: return STYLE_CHARACTER;
    case Shading::GEM: return STYLE_GEM;
    case Shading::UNLIT: return STYLE_UNLIT;
    case Shading::LIT: break;
  }
  return STYLE_STANDARD;
}

Color ColorOf(const Material& m) {
  if (m.HasColor(Material::MAIN_COLOR)) return m.GetColor(Material::MAIN_COLOR);
  if (m.HasColor("_BaseColor")) return m.GetColor("_BaseColor");
  return Color::White();
}

// The six planes of a view-projection's frustum, each as (normal, distance), normals inwards.
void FrustumPlanes(const Mat4& m, Vec4 planes[6]) {
  Vec4 row0{m[0][0], m[1][0], m[2][0], m[3][0]};
  Vec4 row1{m[0][1], m[1][1], m[2][1], m[3][1]};
  Vec4 row2{m[0][2], m[1][2], m[2][2], m[3][2]};
  Vec4 row3{m[0][3], m[1][3], m[2][3], m[3][3]};
  planes[0] = row3 + row0;
  planes[1] = row3 - row0;
  planes[2] = row3 + row1;
  planes[3] = row3 - row1;
  planes[4] = row3 + row2;
  planes[5] = row3 - row2;
  for (int i = 0; i < 6; ++i) planes[i] /= glm::length(Vec3(planes[i]));
}

bool SphereVisible(const Vec4 planes[6], const Vec3& center, float radius) {
  for (int i = 0; i < 6; ++i)
    if (glm::dot(Vec3(planes[i]), center) + planes[i].w < -radius) return false;
  return true;
}

void Bounds(const RenderItem& item, Vec3& center, float& radius) {
  Vec3 lo = item.mesh->boundsMin(), hi = item.mesh->boundsMax();
  center = Vec3(item.localToWorld * Vec4((lo + hi) * 0.5f, 1.0f));
  const Mat4& m = item.localToWorld;
  float scale = std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
  // The wobble may push a vertex a little past the bounds.
  radius = glm::length(hi - lo) * 0.5f * scale * 1.2f;
}

}  // namespace

struct GlSceneRenderer::GpuMesh {
  std::weak_ptr<Mesh> source;
  uint64_t version = ~0ull;
  GLuint vao = 0, vertices = 0, indices = 0;
  GLsizei indexCount = 0;
  uint64_t usedFrame = 0;
  ~GpuMesh() {
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vertices) glDeleteBuffers(1, &vertices);
    if (indices) glDeleteBuffers(1, &indices);
  }
};

GlSceneRenderer::GlSceneRenderer() = default;

GlSceneRenderer::~GlSceneRenderer() {
  meshes_.clear();
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (shadowInstanceBuffer_) glDeleteBuffers(1, &shadowInstanceBuffer_);
  if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
  if (particleQuad_) glDeleteBuffers(1, &particleQuad_);
  if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
  if (shadowFramebuffer_) glDeleteFramebuffers(1, &shadowFramebuffer_);
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
}

bool GlSceneRenderer::Init(std::string& error) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  passPart_ = renderer && std::strstr(renderer, "llvmpipe") ? SOFTWARE_PASS_PART : 0;
  for (int style = 0; style < LIT_STYLES; ++style) {
    // Characters wobble; the flat program draws their outline shells too, so it wobbles and
    // inflates.
    const bool wobble = style == STYLE_CHARACTER || style == STYLE_UNLIT, inflate = style == STYLE_UNLIT;
    const std::string vertex = std::string("#version 300 es\n#define WOBBLE ") + (wobble ? "1" : "0") +
                               "\n#define INFLATE " + (inflate ? "1" : "0") + "\n" + kLitVertex;
    const std::string fragment = "#version 300 es\n#define STYLE " + std::to_string(style) + "\n" + kLitFragment;
    LitProgram& lit = lit_[style];
    if (!lit.program.Build("lit", vertex.c_str(), fragment.c_str(), error)) return false;
    lit.color = lit.program.Uniform("uColor");
    lit.inflate = lit.program.Uniform("uInflate");
    lit.glow = lit.program.Uniform("uGlow");
  }
  for (int wobble = 0; wobble < 2; ++wobble) {
    const std::string vertex = "#version 300 es\n#define WOBBLE " + std::to_string(wobble) + "\n" + kDepthVertex;
    if (!depth_[wobble].Build("shadow", vertex.c_str(), kDepthFragment, error)) return false;
  }
  if (!particles_.Build("particles", kParticleVertex, kParticleFragment, error)) return false;
  glGenBuffers(1, &instanceBuffer_);
  glGenBuffers(1, &shadowInstanceBuffer_);

  // The particle quad and its per-particle stream.
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenVertexArrays(1, &particleVao_);
  glBindVertexArray(particleVao_);
  glGenBuffers(1, &particleQuad_);
  glBindBuffer(GL_ARRAY_BUFFER, particleQuad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &particleBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  for (GLuint a = 1; a <= 2; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, PARTICLE_FLOATS * sizeof(float),
                          reinterpret_cast<void*>(size_t(a - 1) * 4 * sizeof(float)));
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);

  // The sun's depth map, compared in the shader with hardware filtering.
  glGenTextures(1, &shadowTexture_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &shadowFramebuffer_);
    shadowFramebuffer_ = 0;  // no shadows, everything else still draws
  }
  return true;
}

GlSceneRenderer::GpuMesh* GlSceneRenderer::Upload(const RenderItem& item) {
  const MeshPtr& source = item.renderer->mesh();
  auto& slot = meshes_[item.mesh];
  if (slot && (slot->source.lock() != source)) slot.reset();  // an old mesh's address, reused
  if (!slot) {
    slot = std::make_unique<GpuMesh>();
    slot->source = source;
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->vertices);
    glGenBuffers(1, &slot->indices);
  }
  GpuMesh& g = *slot;
  g.usedFrame = frame_;
  if (g.version == item.mesh->version()) return &g;
  const Mesh& mesh = *item.mesh;
  std::vector<float> data;
  data.reserve(mesh.vertexCount() * 8);
  for (size_t i = 0; i < mesh.vertexCount(); ++i) {
    Vec3 p = mesh.positions[i];
    Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
    Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0.0f);
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  for (GLuint a = 3; a <= 10; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  g.indexCount = GLsizei(mesh.indices.size());
  g.version = mesh.version();
  return &g;
}

void GlSceneRenderer::BindInstances(unsigned buffer, size_t byteOffset) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  auto at = [byteOffset](size_t floats) { return reinterpret_cast<void*>(byteOffset + floats * sizeof(float)); };
  for (GLuint c = 0; c < 4; ++c) glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE, at(c * 4));
  for (GLuint c = 0; c < 3; ++c) glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE, at(16 + c * 3));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE, at(25));
}

void GlSceneRenderer::AppendInstance(std::vector<float>& data, const Mat4& model, const Vec4& params) {
  glm::mat3 normal = glm::inverseTranspose(glm::mat3(model));
  const float* m = &model[0][0];
  data.insert(data.end(), m, m + 16);
  const float* n = &normal[0][0];
  data.insert(data.end(), n, n + 9);
  data.insert(data.end(), {params.x, params.y, params.z, params.w});
}

// The lit pass's instances and the shadow casters' each have a buffer of their own, filled once a
// frame before the pass that reads it: no upload waits on a draw that reads the same buffer.
void GlSceneRenderer::UploadInstances(unsigned buffer, size_t& capacity, const std::vector<float>& data) {
  if (data.empty()) return;
  size_t bytes = data.size() * sizeof(float);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // A fresh store each frame (last frame's may still be read), filled in one call.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
}

bool GlSceneRenderer::Wobbles(const RenderItem& item) { return StyleOf(*item.material) == STYLE_CHARACTER; }

Vec4 GlSceneRenderer::WobbleParams(const RenderItem& item, float dt) {
  if (!Wobbles(item)) return Vec4(0.0f);
  const Mat4& m = item.localToWorld;
  Vec3 scale{glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
  Wobble& w = wobbles_[item.renderer];
  if (w.seenFrame == 0 || w.seenFrame + 1 < frame_) w.lastScale = scale;  // new, or back after a pause
  w.seenFrame = frame_;
  Vec3 change = scale - w.lastScale;
  w.lastScale = scale;
  float relative = glm::length(change) / std::max(glm::length(scale), 1e-3f);
  // A change of scale kicks the jelly; it rings and settles within about a second.
  w.amplitude = std::min(w.amplitude * std::exp(-3.5f * dt) + relative * 1.6f, 0.09f);
  w.phase = std::fmod(w.phase + dt * 16.0f, 6.2831853f * 100.0f);
  if (w.amplitude < 1e-4f) w.amplitude = 0.0f;
  return {w.amplitude, w.phase, 0.0f, 0.0f};
}

void GlSceneRenderer::FadeWhatIsInTheWay(const Camera& camera, const Vec3& cameraPosition, float dt) {
  const SceneObject* subject = camera.placedRelativeTo;
  if (!subject) return;
  // The middle of the character's body (its pivot is at its feet), as drawn.
  const Vec3 middle = Vec3(subject->DrawnLocalToWorld() * Vec4(0.0f, 0.5f, 0.0f, 1.0f));
  // The targets first: a fade group goes as far as its most-in-the-way member.
  fadeTargets_.resize(visible_.size());
  groupFades_.clear();
  for (size_t i = 0; i < visible_.size(); ++i) {
    const RenderItem& item = visible_[i];
    const float target = ViewFade::Opacity(item.mesh->boundsMin(), item.mesh->boundsMax(), item.localToWorld,
                                           cameraPosition, camera.nearClipPlane, middle);
    fadeTargets_[i] = target;
    const SceneObject* group = item.renderer->fadeGroup;
    if (target >= 1.0f || !group) continue;
    auto g = std::find_if(groupFades_.begin(), groupFades_.end(), [group](const auto& e) { return e.first == group; });
    if (g == groupFades_.end())
      groupFades_.emplace_back(group, target);
    else
      g->second = std::min(g->second, target);
  }
  for (size_t i = 0; i < visible_.size(); ++i) {
    RenderItem& item = visible_[i];
    float target = fadeTargets_[i];
    if (const SceneObject* group = item.renderer->fadeGroup; group && !groupFades_.empty())
      for (const auto& [g, least] : groupFades_)
        if (g == group) target = std::min(target, least);
    // Most meshes are far from the view's way and were not fading: nothing to look up.
    if (target >= 1.0f && fades_.empty()) continue;
    auto it = fades_.find(item.renderer);
    if (target >= 1.0f && it == fades_.end()) continue;
    const SceneObject* o = item.renderer->object();
    if (o == subject || o->IsChildOf(subject)) continue;
    Fade& f = it == fades_.end() ? fades_[item.renderer] : it->second;
    if (f.seenFrame + 1 < frame_) f.opacity = target;  // new, or back after a while: no fade from the past
    f.seenFrame = frame_;
    // Comes back in a quarter of a second; goes at once with the geometry, which already
    // starts the fade well before the mesh is in the way.
    f.opacity = std::min(target, f.opacity + dt * 4.0f);
    if (f.opacity >= 1.0f) {
      fades_.erase(item.renderer);
      continue;
    }
    item.fade = f.opacity;
    item.renderQueue = std::max(item.renderQueue, Material::RENDER_QUEUE_TRANSPARENT);
  }
}

void GlSceneRenderer::RenderShadowMap(const Mat4& lightViewProj, GlRenderStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
  glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
  glEnable(GL_DEPTH_TEST);  // without it nothing writes depth
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Only the faces turned to the sun: of a closed mesh they are the nearest to it everywhere, so
  // the map is the same as with both sides, at half the triangles and half the depth writes. The
  // light's view is the mirror image of the camera's (its projection is right-handed), so the
  // faces turned to it wind the other way.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  for (const GlProgram& depth : depth_) {
    depth.Use();
    glUniformMatrix4fv(depth.Uniform("uLightViewProj"), 1, GL_FALSE, &lightViewProj[0][0]);
  }
  int wobbling = -1;
  for (size_t i = 0; i < casters_.size();) {
    size_t j = i;
    while (j < casters_.size() && casters_[j]->mesh == casters_[i]->mesh && Wobbles(*casters_[j]) == Wobbles(*casters_[i]))
      ++j;
    if (int w = Wobbles(*casters_[i]) ? 1 : 0; w != wobbling) {
      wobbling = w;
      depth_[w].Use();
    }
    GpuMesh* g = Upload(*casters_[i]);
    glBindVertexArray(g->vao);
    BindInstances(shadowInstanceBuffer_, i * INSTANCE_FLOATS * sizeof(float));
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(j - i));
    stats.Draw(int64_t(g->indexCount / 3) * int64_t(j - i));
    ++stats.shadowDrawCalls;
    i = j;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

uint8_t GlSceneRenderer::KindOf(const Component& component) {
  const std::type_info* type = &typeid(component);
  for (const auto& [known, kind] : kinds_)
    if (known == type) return kind;
  uint8_t kind = (dynamic_cast<const Camera*>(&component) ? KIND_CAMERA : 0) |
                 (dynamic_cast<const Light*>(&component) ? KIND_LIGHT : 0) |
                 (dynamic_cast<const ParticleSystem*>(&component) ? KIND_PARTICLES : 0) |
                 (dynamic_cast<const Canvas*>(&component) ? KIND_CANVAS : 0);
  kinds_.emplace_back(type, kind);
  return kind;
}

void GlSceneRenderer::BeginFrame(World& world) {
  items_.clear();
  particleSystems_.clear();
  canvases_.clear();
  sun_ = nullptr;
  Camera* tagged = nullptr;
  Camera* lowest = nullptr;
  const MeshRenderer::ComponentVisitor visit = [&](Component& c, bool live, bool inHierarchy) {
    const uint8_t kind = KindOf(c);
    if (!kind) return;
    // The same choices as Camera::FindMain, Light::FindSun and the searches of the active
    // hierarchy, made on the one walk.
    if (kind & KIND_CAMERA) {
      auto* camera = dynamic_cast<Camera*>(&c);
      if (live && camera->enabled() && !camera->destroyed()) {
        if (!tagged && camera->object()->tag == Camera::MAIN_CAMERA_TAG) tagged = camera;
        if (!lowest || camera->depth < lowest->depth) lowest = camera;
      }
    }
    if ((kind & KIND_LIGHT) && live && !sun_ && c.enabled() && !c.destroyed()) sun_ = dynamic_cast<Light*>(&c);
    if ((kind & KIND_PARTICLES) && inHierarchy) particleSystems_.push_back(dynamic_cast<ParticleSystem*>(&c));
    if ((kind & KIND_CANVAS) && inHierarchy) canvases_.push_back(dynamic_cast<Canvas*>(&c));
  };
  MeshRenderer::Collect(world, items_, &visit);
  camera_ = tagged ? tagged : lowest;
  collected_ = true;
}

void GlSceneRenderer::RenderView(World& world, const Camera& camera, const Vec4& viewport, float aspect,
                                 GlRenderStats& stats) {
  if (!collected_) BeginFrame(world);
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  Prepare(camera, aspect, stats, false, 0.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
  Draw(world, viewport, stats);
}

void GlSceneRenderer::PrepareFrame(World& world, const Vec2& size, GlRenderStats& stats) {
  ++frame_;
  if (!collected_) BeginFrame(world);
  collected_ = false;  // the next frame gathers afresh
  prepared_ = camera_ != nullptr;
  if (!prepared_) return;
  double now = world.time().realtimeSinceStartup;
  dt_ = lastTime_ < 0.0 ? 0.0f : float(std::clamp(now - lastTime_, 0.0, 0.1));
  lastTime_ = now;
  Prepare(*camera_, size.x / std::max(size.y, 1.0f), stats, true, dt_);
}

void GlSceneRenderer::Render(World& world, const Vec2& size, GlRenderStats& stats) {
  if (!prepared_) {
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    PrepareFrame(world, size, stats);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
  }
  if (!prepared_) return;
  prepared_ = false;
  Draw(world, Vec4(0.0f, 0.0f, size.x, size.y), stats);

  // Forget what has not been drawn for a while: meshes and characters that are gone.
  if (frame_ % 300 == 0) {
    std::erase_if(meshes_, [this](const auto& e) { return e.second->usedFrame + 600 < frame_; });
    std::erase_if(wobbles_, [this](const auto& e) { return e.second.seenFrame + 600 < frame_; });
    std::erase_if(fades_, [this](const auto& e) { return e.second.seenFrame + 600 < frame_; });
  }
}

void GlSceneRenderer::Prepare(const Camera& camera, float aspect, GlRenderStats& stats, bool main, float dt) {
  Vec3 cameraPosition;
  Quat cameraRotation;
  camera.ShownPose(cameraPosition, cameraRotation);
  const Mat4 view = camera.ShownViewMatrix();
  const Mat4 viewProj = camera.ProjectionMatrix(aspect) * view;
  const Vec3 cameraForward = cameraRotation * Vec3(0, 0, 1);

  Vec4 planes[6];
  FrustumPlanes(viewProj, planes);

  // The sun, or a soft default from above and behind when the scene has none.
  Light* sun = sun_;
  Vec3 sunDirection = sun ? sun->direction() : glm::normalize(Vec3(0.35f, -1.0f, 0.55f));
  Color sunColor = sun ? sun->color : Color::White();
  float sunIntensity = sun ? sun->intensity : 1.0f;
  Color ambient = sun ? sun->ambientColor : Color(0.45f, 0.45f, 0.5f);
  float shadowStrength = sun ? sun->shadowStrength : 0.5f;
  // Views beside the main one (shop previews) skip the shadows: they show one model in the air.
  bool shadows = main && shadowFramebuffer_ && (!sun || sun->castShadows);

  // The shadow box follows the camera: the stretch of track just ahead is what matters.
  const float shadowRadius = 24.0f;
  Vec3 focus = cameraPosition + cameraForward * 16.0f;
  Vec3 up = std::abs(sunDirection.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  Mat4 lightView = glm::lookAt(focus - sunDirection * 60.0f, focus, up);
  {
    // Snap to whole texels so shadows do not shimmer as the camera moves.
    Vec4 origin = lightView * Vec4(0, 0, 0, 1);
    float texel = 2.0f * shadowRadius / float(SHADOW_MAP_SIZE);
    Vec3 snapped{std::round(origin.x / texel) * texel, std::round(origin.y / texel) * texel, origin.z};
    lightView = glm::translate(Mat4(1.0f), snapped - Vec3(origin)) * lightView;
  }
  Mat4 lightViewProj = glm::ortho(-shadowRadius, shadowRadius, -shadowRadius, shadowRadius, 1.0f, 140.0f) * lightView;
  Vec4 shadowPlanes[6];
  FrustumPlanes(lightViewProj, shadowPlanes);

  visible_.clear();
  shadowOnly_.clear();
  for (const RenderItem& item : items_) {
    if (!item.mesh || item.mesh->indices.empty()) continue;
    Vec3 center;
    float radius;
    Bounds(item, center, radius);
    bool inView = SphereVisible(planes, center, radius);
    bool casts = shadows && item.renderer->castShadows && !item.material->isTransparent() &&
                 SphereVisible(shadowPlanes, center, radius);
    if (inView)
      visible_.push_back(item);
    else if (casts)
      shadowOnly_.push_back(item);
    else if (main)
      ++stats.culled;
  }
  // The wobble once per renderer and frame: the shadow and the lit pass both draw it.
  if (main)
    for (auto* list : {&visible_, &shadowOnly_})
      for (RenderItem& item : *list) item.wobble = Vec2(WobbleParams(item, dt));

  // Only what the shadow map needs comes before it, so that the software renderer fills it while
  // the rest of the pass is prepared. Casters are grouped by mesh alone (the material plays no
  // part in depth), the wobbling ones apart, as they need a program of their own.
  casters_.clear();
  for (auto* list : {&visible_, &shadowOnly_})
    for (const RenderItem& item : *list)
      if (shadows && item.renderer->castShadows && !item.material->isTransparent()) casters_.push_back(&item);
  std::sort(casters_.begin(), casters_.end(), [](const RenderItem* a, const RenderItem* b) {
    const bool wa = Wobbles(*a), wb = Wobbles(*b);
    if (wa != wb) return wb;
    return a->mesh < b->mesh;
  });
  shadowInstanceData_.clear();
  for (const RenderItem* c : casters_) AppendInstance(shadowInstanceData_, c->localToWorld, Vec4(c->wobble, c->fade, 0.0f));
  UploadInstances(shadowInstanceBuffer_, shadowInstanceCapacity_, shadowInstanceData_);
  if (shadows && !casters_.empty()) RenderShadowMap(lightViewProj, stats);
  pass_ = Pass{viewProj, lightViewProj, sunDirection,
               Vec3(sunColor.r, sunColor.g, sunColor.b) * sunIntensity, Vec3(ambient.r, ambient.g, ambient.b),
               cameraPosition, shadowStrength, shadows && !casters_.empty(), &camera, main, dt};
  casters_.clear();  // they point into visible_, which the lit pass sorts
}

void GlSceneRenderer::Draw(World& world, const Vec4& viewport, GlRenderStats& stats) {
  const Pass& pass = pass_;
  const Mat4& viewProj = pass.viewProj;
  const bool main = pass.main;
  if (main) FadeWhatIsInTheWay(*pass.camera, pass.cameraPosition, pass.dt);
  MeshRenderer::SortForDrawing(visible_, pass.cameraPosition);
  batches_.clear();
  MeshRenderer::GroupBatches(visible_, batches_);
  if (main) stats.meshInstances += int(visible_.size());
  instanceData_.clear();
  for (const RenderItem& item : visible_) AppendInstance(instanceData_, item.localToWorld, Vec4(item.wobble, item.fade, 0.0f));
  UploadInstances(instanceBuffer_, instanceCapacity_, instanceData_);
  glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.z), GLsizei(viewport.w));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  for (const LitProgram& lit : lit_) {
    const GlProgram& p = lit.program;
    p.Use();
    glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniformMatrix4fv(p.Uniform("uLightViewProj"), 1, GL_FALSE, &pass.lightViewProj[0][0]);
    glUniform3f(p.Uniform("uSunDirection"), pass.sunDirection.x, pass.sunDirection.y, pass.sunDirection.z);
    glUniform3f(p.Uniform("uSunColor"), pass.sunLight.x, pass.sunLight.y, pass.sunLight.z);
    glUniform3f(p.Uniform("uAmbient"), pass.ambient.x, pass.ambient.y, pass.ambient.z);
    glUniform1f(p.Uniform("uShadowStrength"), pass.shadowStrength);
    glUniform1f(p.Uniform("uShadowsOn"), pass.shadowsOn ? 1.0f : 0.0f);
    glUniform2f(p.Uniform("uShadowTexel"), 1.0f / SHADOW_MAP_SIZE, 1.0f / SHADOW_MAP_SIZE);
    glUniform3f(p.Uniform("uCameraPosition"), pass.cameraPosition.x, pass.cameraPosition.y, pass.cameraPosition.z);
    glUniform1f(lit.inflate, 0.0f);
    glUniform1i(p.Uniform("uShadowMap"), 0);
  }
  litStyle_ = -1;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);

  bool blending = false;
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  fadingGroups_.clear();
  int64_t handedOver = stats.triangles;
  for (const RenderBatch& batch : batches_) {
    if (passPart_ > 0 && stats.triangles - handedOver >= passPart_) {
      glFlush();
      handedOver = stats.triangles;
      if (main) ++stats.litPassSplits;
    }
    const RenderItem& first = visible_[batch.first];
    if (first.fade < 1.0f && first.renderer->fadeGroup) {
      fadingGroups_.push_back(batch);
      continue;
    }
    const bool blended = first.renderQueue > Material::RENDER_QUEUE_GEOMETRY_LAST;
    if (blended != blending) {
      blending = blended;
      if (blending) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
    }
    DrawLitBatch(batch, stats);
  }
  DrawOutlines(stats);
  glBindVertexArray(0);

  if (main) RenderParticles(world, *pass.camera, viewProj, stats);
  if (!fadingGroups_.empty()) DrawFadingGroups(stats);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void GlSceneRenderer::DrawLitBatch(const RenderBatch& batch, GlRenderStats& stats) {
  const RenderItem& first = visible_[batch.first];
  GpuMesh* g = Upload(first);
  const int style = StyleOf(*first.material);
  UseLit(style, ColorOf(*first.material));
  if (style == STYLE_CHARACTER) glUniform1f(lit_[style].glow, first.material->GetFloat("_glow"));
  glBindVertexArray(g->vao);
  BindInstances(instanceBuffer_, batch.first * INSTANCE_FLOATS * sizeof(float));
  glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(batch.count));
  stats.Draw(int64_t(g->indexCount / 3) * int64_t(batch.count));
}

void GlSceneRenderer::UseLit(int style, const Color& color) {
  if (style != litStyle_) {
    litStyle_ = style;
    lit_[style].program.Use();
  }
  glUniform4f(lit_[style].color, color.r, color.g, color.b, color.a);
}

void GlSceneRenderer::DrawFadingGroups(GlRenderStats& stats) {
  // A wall of cubes going out of the way is seen as one see-through wall, not as a lattice of
  // every cube's sides: its depth first, then only its nearest surface is blended. It lies
  // between the camera and all else, so it comes after everything behind it, particles too.
  litStyle_ = -1;  // the particles' program came between
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  for (bool depthOnly : {true, false}) {
    glColorMask(!depthOnly, !depthOnly, !depthOnly, !depthOnly);
    glDepthMask(depthOnly ? GL_TRUE : GL_FALSE);
    if (!depthOnly) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    for (const RenderBatch& batch : fadingGroups_) {
      DrawLitBatch(batch, stats);
    }
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(0);
}

void GlSceneRenderer::DrawOutlines(GlRenderStats& stats) {
  // The back faces of slightly larger shells, each in one flat colour: a contour around the body,
  // and a halo around that, so that one of the two stands out from whatever lies behind.
  const GLint inflate = lit_[STYLE_UNLIT].inflate;
  bool any = false;
  for (const RenderBatch& batch : batches_) {
    const RenderItem& first = visible_[batch.first];
    // Only characters are outlined: the kind is checked before any colour is looked up by name.
    if (first.renderQueue > Material::RENDER_QUEUE_GEOMETRY_LAST || first.material->shading() != Shading::CHARACTER)
      continue;
    for (const auto& [property, width] : {std::pair{"_halo_color", 2.0f * OUTLINE_WIDTH}, std::pair{"_outline_color", OUTLINE_WIDTH}}) {
      if (!first.material->HasColor(property)) continue;
      if (!any) {
        any = true;
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glCullFace(GL_FRONT);
      }
      GpuMesh* g = Upload(first);
      Color c = first.material->GetColor(property);
      UseLit(STYLE_UNLIT, Color(c.r, c.g, c.b, 1.0f));
      glUniform1f(inflate, width);
      glBindVertexArray(g->vao);
      BindInstances(instanceBuffer_, batch.first * INSTANCE_FLOATS * sizeof(float));
      glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(batch.count));
      stats.Draw(int64_t(g->indexCount / 3) * int64_t(batch.count));
    }
  }
  if (!any) return;
  glUniform1f(inflate, 0.0f);
  glCullFace(GL_BACK);
}

void GlSceneRenderer::RenderParticles(World& world, const Camera& camera, const Mat4& viewProj, GlRenderStats& stats) {
  particleData_.clear();
  for (ParticleSystem* system : particleSystems_) {
    if (!system->isActiveAndEnabled() || system->particles().empty()) continue;
    bool local = system->main.simulationSpace == ParticleSpace::LOCAL;
    Mat4 toWorld = local ? system->object()->DrawnLocalToWorld() : Mat4(1.0f);
    for (const Particle& p : system->particles()) {
      Vec3 position = local ? Vec3(toWorld * Vec4(p.position, 1.0f)) : p.position;
      particleData_.insert(particleData_.end(),
                           {position.x, position.y, position.z, p.size, p.color.r, p.color.g, p.color.b, p.color.a});
    }
  }
  size_t count = particleData_.size() / PARTICLE_FLOATS;
  if (count == 0) return;
  stats.particles += int(count);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  size_t bytes = particleData_.size() * sizeof(float);
  if (bytes > particleCapacity_) particleCapacity_ = std::max(bytes, particleCapacity_ * 2);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_), nullptr, GL_DYNAMIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), particleData_.data());

  Vec3 cameraPosition;
  Quat rotation;
  camera.ShownPose(cameraPosition, rotation);
  Vec3 right = rotation * Vec3(1, 0, 0), up = rotation * Vec3(0, 1, 0);
  particles_.Use();
  glUniformMatrix4fv(particles_.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
  glUniform3f(particles_.Uniform("uRight"), right.x, right.y, right.z);
  glUniform3f(particles_.Uniform("uUp"), up.x, up.y, up.z);
  glUniform3f(particles_.Uniform("uCameraPosition"), cameraPosition.x, cameraPosition.y, cameraPosition.z);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(particleVao_);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(count));
  stats.Draw(int64_t(count) * 2);
  glBindVertexArray(0);
}
