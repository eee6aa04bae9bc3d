/*
 * Collects the canvases' graphics as triangles in screen pixels and draws them in as few calls as
 * the changes of texture allow. Render and RenderBackdrop both go through Draw, which sets the GL
 * state and lets DrawTree hand each graphic to the method for its kind; those methods append to
 * vertices_, and Flush sends the batch. Pending triangles belong to the image bound at that
 * moment, so Flush must run before another is bound or filled. Texture unit 0 holds the atlas and
 * unit 1 the current image, which boundImage_ mirrors. Init must succeed before anything is drawn.
 */
#include "platform/render/gl/GlUiRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/core/SceneObject.h"
#include "platform/render/gl/GlIcons.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"

namespace {

// What a vertex's first extra value selects in the shader. Rounded panels pass their ring width
// in pixels on top of MODE_ROUNDED (exactly MODE_ROUNDED is a filled panel).
enum Mode { MODE_SOLID = 0, MODE_SDF = 1, MODE_IMAGE = 2, MODE_PREMULTIPLIED = 3, MODE_ROUNDED = 4 };

// Texels a side of a painted picture; mipmaps keep it smooth when drawn small.
constexpr int PICTURE_SIZE = 192;

// How far in from the edges a vignette fades to clear, as a share of the rectangle's shorter side.
constexpr float VIGNETTE_REACH = 0.42f;

// Pixels become clip coordinates with the origin at the lower left and y up: on a screen 1280
// wide, x = 320 gives 320 / 1280 * 2 - 1 = -0.5. The three fragment shaders share this one, so its
// outputs must match their inputs.
const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec4 aPositionUv;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aExtra;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vExtra;
void main() {
  vUv = aPositionUv.zw;
  vColor = aColor;
  vExtra = aExtra;
  gl_Position = vec4(aPositionUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The mode arrives as an interpolated float, so it is compared halfway between the whole values.
// For a rounded panel d is the distance to the edge, negative inside, and a ring keeps the band
// from -ring to 0: with ring 4, d = -2 becomes -2 and is drawn, while d = -6 becomes 2 and is
// clear.
const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vExtra;
uniform sampler2D uAtlas;
uniform sampler2D uImage;
out vec4 fragColor;
void main() {
  float mode = vExtra.x;
  if (mode < 0.5) {
    fragColor = vColor;
  } else if (mode < 1.5) {
    // The glyph's edge, or further out for the outline drawn under it.
    float edge = vExtra.y > 0.0 ? vExtra.y : 0.5;
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.002);
    float a = smoothstep(edge - w, edge + w, d);
    fragColor = vec4(vColor.rgb, vColor.a * a);
  } else if (mode < 2.5) {
    fragColor = texture(uImage, vUv) * vColor;
  } else if (mode < 3.5) {
    // Premultiplied texels (painted pictures, camera views) filter without dark fringes; back to
    // plain colour for the blend.
    vec4 t = texture(uImage, vUv);
    fragColor = vec4(t.rgb / max(t.a, 1e-4), t.a) * vColor;
  } else {
    // A rounded rectangle: uv is the offset from the centre in pixels.
    vec2 q = abs(vUv) - vExtra.yz + vExtra.w;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vExtra.w;
    float ring = mode - 4.0;
    if (ring > 0.0) d = abs(d + ring * 0.5) - ring * 0.5;
    fragColor = vec4(vColor.rgb, vColor.a * clamp(0.5 - d, 0.0, 1.0));
  }
}
)";

// The backdrop behind the scene: opaque pictures only, so one texture read and no blending (on a
// software rasteriser the shared shader's branches and the blend cost a fifth of a frame).
const char* kBackdropFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
in vec4 vExtra;
uniform sampler2D uImage;
out vec4 fragColor;
void main() { fragColor = texture(uImage, vUv) * vColor; }
)";

// A backdrop of vertical gradients alone (the game's): each drawn as bands whose corners carry
// the texel colours, so the pixels only interpolate a colour, the cheapest fill there is.
const char* kGradientFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A texture that a column of bands can stand in for: one texel wide, filtered, clamped.
bool IsVerticalGradient(const Texture& t) {
  // Other filters would show hard steps, and a repeating texture would mix its first and last rows
  // at the ends; the bands reproduce neither.
  return t.width == 1 && t.height >= 1 && t.filter == TextureFilter::BILINEAR && t.wrap == TextureWrap::CLAMP;
}

// A texel as the GPU holds it (8 bits a channel), so the bands match the texture they replace.
Color Quantized(const Color& c) {
  // For example 0.5 becomes 128 / 255, about 0.502, the same rounding TextureFor uses for its
  // uploads.
  auto q = [](float v) { return float(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) / 255.0f; };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// The point has w = 1, so the translation counts; the difference of two such points is an edge
// vector without it.
Vec2 Apply(const Mat4& m, float x, float y) { return Vec2(m * Vec4(x, y, 0.0f, 1.0f)); }

}  // namespace

GlUiRenderer::GlUiRenderer() = default;

// The GL context must still be current here. Names still 0 are skipped, so an object whose Init
// failed early can be destroyed too.
GlUiRenderer::~GlUiRenderer() {
  for (auto& [key, t] : textures_) glDeleteTextures(1, &t.id);
  for (auto& [key, id] : pictures_) glDeleteTextures(1, &id);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
  if (buffer_) glDeleteBuffers(1, &buffer_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Stops at the first step that fails and returns before the vertex array, the buffer and the white
// texture exist, so nothing may be drawn after false.
bool GlUiRenderer::Init(const std::vector<std::string>& fontPaths, std::string& error) {
  if (!program_.Build("ui", kUiVertex, kUiFragment, error)) return false;
  if (!backdrop_.Build("backdrop", kUiVertex, kBackdropFragment, error)) return false;
  if (!gradient_.Build("gradient", kUiVertex, kGradientFragment, error)) return false;
  if (!atlas_.Init(fontPaths, error)) return false;
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // The three attributes cover Vertex's twelve floats, four each, at byte offsets 0, 16 and 32.
  // The vertex array records the buffer bound at this moment, so buffer_ has to be bound first,
  // and a change to Vertex must be matched here and in the vertex shader.
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(size_t(a) * 4 * sizeof(float)));
  }
  glBindVertexArray(0);
  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; without this the one-level texture would be
  // incomplete and not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

// Turns a place in the rectangle's unit square, s along axisS and t along axisT, into a finished
// vertex. As the point is built from the two edges, rotated and skewed rectangles need no special
// case.
GlUiRenderer::Vertex GlUiRenderer::At(const Frame& f, const Color& c, float s, float t) const {
  Vec2 p = f.origin + f.axisS * s + f.axisT * t;
  // Local coordinates are pixels from the centre: with an edge 200 pixels long, s = 0.75 gives 50.
  Vec2 uv = f.localCoords ? Vec2((s - 0.5f) * glm::length(f.axisS), (t - 0.5f) * glm::length(f.axisT))
                          : f.uvMin + (f.uvMax - f.uvMin) * Vec2(s, t);
  // Mode and ring share one float: a ring of 3 pixels is sent as 4 + 3 = 7, and the shader
  // subtracts the 4 again. Only rounded panels may set a ring, or the sum would select another
  // mode.
  return {p.x, p.y, uv.x, uv.y, c.r, c.g, c.b, c.a, float(f.mode) + f.ring, f.extra.x, f.extra.y, f.extra.z};
}

// Takes a part of the unit square, so a partial fill cuts position and uv by the same share: the
// picture is cropped, not squeezed, and a panel keeps the rounding of its full size.
void GlUiRenderer::EmitRect(const Frame& f, const Color& c, float s0, float t0, float s1, float t1) {
  Vertex a = At(f, c, s0, t0), b = At(f, c, s1, t0), d = At(f, c, s1, t1), e = At(f, c, s0, t1);
  vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
  if (stats_) ++stats_->uiQuads;
}

// Draws the filled share as a fan of triangles around the centre, its outer points on the
// rectangle's edge. A quarter clockwise from the top runs from 90 to 0 degrees with the corner at
// 45 between them, which makes two triangles.
void GlUiRenderer::EmitRadial(const Frame& f, const Color& c, float amount, int origin, bool clockwise) {
  if (amount <= 0.0f) return;
  if (amount >= 1.0f) {
    EmitRect(f, c, 0, 0, 1, 1);
    return;
  }
  // Angles in the rectangle's own unit square, degrees from +s towards +t.
  float start = origin == int(Image::FillOrigin::RIGHT) ? 0.0f
                : origin == int(Image::FillOrigin::TOP) ? 90.0f
                : origin == int(Image::FillOrigin::LEFT) ? 180.0f
                                                          : 270.0f;
  // Angles grow counterclockwise, as t points up, so a clockwise fill sweeps towards smaller ones.
  float sweep = amount * 360.0f * (clockwise ? -1.0f : 1.0f);
  std::vector<float> angles{start};
  // The square's corners must be fan points, or the fan would cut them off.
  float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
  std::vector<float> corners;
  for (int k = -2; k <= 3; ++k) {
    float corner = 45.0f + 90.0f * float(k);
    if (corner > lo && corner < hi) corners.push_back(corner);
  }
  // The corners were gathered in rising order, while a clockwise fan needs them falling from
  // start.
  if (clockwise) std::reverse(corners.begin(), corners.end());
  angles.insert(angles.end(), corners.begin(), corners.end());
  angles.push_back(start + sweep);
  // Stretches the direction until its larger component is half a side, which lands on the square's
  // edge: 0 degrees gives (1, 0.5) and 45 degrees gives (1, 1).
  auto boundary = [](float degrees) {
    float r = degrees * 0.017453292f;
    Vec2 d{std::cos(r), std::sin(r)};
    return Vec2(0.5f) + d * (0.5f / std::max(std::abs(d.x), std::abs(d.y)));
  };
  Vertex centre = At(f, c, 0.5f, 0.5f);
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    Vec2 p = boundary(angles[i]), q = boundary(angles[i + 1]);
    vertices_.insert(vertices_.end(), {centre, At(f, c, p.x, p.y), At(f, c, q.x, q.y)});
  }
  if (stats_) ++stats_->uiQuads;
}

// Returning early for the image already bound is what keeps neighbouring graphics in one draw
// call. Otherwise the pending triangles go out first, as they would sample the new image. Unit 0
// is made active again afterwards.
void GlUiRenderer::UseTexture(unsigned id) {
  if (id == boundImage_) return;
  Flush();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, id);
  glActiveTexture(GL_TEXTURE0);
  boundImage_ = id;
}

// Keeps one GL texture for each texture record, found by its address, and uploads again only when
// the version differs; changed pixels stay unseen until the version changes as well. A new entry
// starts at a version of all ones, which forces the first upload. The pointer must not be null.
unsigned GlUiRenderer::TextureFor(const TexturePtr& texture) {
  GpuTexture& t = textures_[texture.get()];
  // The weak pointer no longer yields the same object once the old texture is gone. Without this
  // test a new texture at that address with an equal version would show the old picture.
  if (t.id && t.source.lock() != texture) {  // an old texture's address, reused
    glDeleteTextures(1, &t.id);
    t = GpuTexture{};
  }
  if (!t.id) {
    glGenTextures(1, &t.id);
    t.source = texture;
  }
  if (t.version != texture->version) {
    std::vector<unsigned char> rgba(size_t(texture->width) * size_t(texture->height) * 4);
    // Both limits matter: missing pixels stay transparent black, and surplus ones are left out
    // instead of running past the buffer.
    for (size_t i = 0; i < texture->pixels.size() && i * 4 + 3 < rgba.size(); ++i) {
      const Color& c = texture->pixels[i];
      float channels[4] = {c.r, c.g, c.b, c.a};
      for (int k = 0; k < 4; ++k) rgba[i * 4 + size_t(k)] = (unsigned char)std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f);
    }
    // Triangles still waiting may use this texture's old contents or the image bound to unit 1, so
    // they are drawn before either changes.
    Flush();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows run from the bottom up in both the texture record and GL.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Filter and wrap are set along with the pixels, so a change to them also needs a new version
    // to show.
    GLint filter = texture->filter == TextureFilter::BILINEAR ? GL_LINEAR : GL_NEAREST;
    GLint wrap = texture->wrap == TextureWrap::REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Puts back what boundImage_ claims is bound; otherwise UseTexture could skip a bind that is
    // needed.
    glBindTexture(GL_TEXTURE_2D, boundImage_);
    glActiveTexture(GL_TEXTURE0);
    t.version = texture->version;
  }
  return t.id;
}

// Paints a picture once and keeps it by name until the renderer is destroyed, so a different icon
// under the same name would still give the first one's texture. As in TextureFor, the batch is
// flushed before unit 1 is touched, and its binding is put back after.
unsigned GlUiRenderer::PictureTexture(const std::string& name, const GlIcon& icon) {
  auto it = pictures_.find(name);
  if (it != pictures_.end()) return it->second;
  std::vector<uint8_t> rgba = GlIcons::Paint(icon, PICTURE_SIZE);
  unsigned id = 0;
  Flush();
  glGenTextures(1, &id);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PICTURE_SIZE, PICTURE_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, boundImage_);
  glActiveTexture(GL_TEXTURE0);
  return pictures_[name] = id;
}

// Draws what has gathered and empties the list; with nothing pending it does nothing, so callers
// need not check. It relies on Draw having set the program, uniforms and vertex array.
void GlUiRenderer::Flush() {
  if (vertices_.empty()) return;
  glActiveTexture(GL_TEXTURE0);
  atlas_.Bind();  // glyphs and icons baked since the last draw reach the texture first
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  size_t bytes = vertices_.size() * sizeof(Vertex);
  // Grows at least twofold to avoid a new size for each slightly larger batch: from 4800 bytes, a
  // need of 5760 gives 9600, and a need of 12000 gives 12000.
  if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
  // Asking for fresh storage before the copy lets the driver leave the old block to draws still
  // reading it, instead of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), vertices_.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
  if (stats_) {
    stats_->Draw(int64_t(vertices_.size() / 3));
    ++stats_->uiDrawCalls;
  }
  vertices_.clear();
}

void GlUiRenderer::Render(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
                          const CameraViewTextures* views) {
  Draw(canvases, size, stats, views, program_, true);
}

// Picks the cheapest shader that gives the right picture: gradient bands, then plain opaque
// textures, then the shared shader with blending.
void GlUiRenderer::RenderBackdrop(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
                                  const CameraViewTextures* views) {
  // Set before the check, as OnlyOpaqueTextures looks for camera views in it.
  views_ = views;
  bool opaque = true, gradients = true;
  for (Canvas* canvas : canvases) opaque = opaque && OnlyOpaqueTextures(canvas->object(), true, gradients);
  // Both are needed: the walk stops at the first graphic that is not opaque, so gradients may
  // still be true with the rest unchecked.
  gradientBands_ = opaque && gradients;
  Draw(canvases, size, stats, views, gradientBands_ ? gradient_ : opaque ? backdrop_ : program_, !opaque);
  // Cleared so that a later Render binds its raw images' textures again.
  gradientBands_ = false;
}

// Walks the tree by the same rules as DrawTree for what is skipped; a change to those rules must
// be made in both, or the shader chosen here may not fit what is drawn. A nested enabled canvas
// simply counts as not opaque.
bool GlUiRenderer::OnlyOpaqueTextures(const SceneObject* object, bool isRoot, bool& gradients) const {
  if (!object->activeInHierarchy()) return true;
  if (!isRoot)
    if (Canvas* own = object->GetComponent<Canvas>(); own && own->enabled()) return false;
  for (const auto& component : object->components()) {
    if (component->destroyed() || !component->enabled()) continue;
    auto* graphic = dynamic_cast<const Graphic*>(component.get());
    if (!graphic || !graphic->rectTransform()) continue;
    if (graphic->EffectiveColor().a <= 0.0f) continue;  // not drawn
    auto* raw = dynamic_cast<const RawImage*>(graphic);
    // A camera view counts as not opaque, since its premultiplied texels need a mode that only the
    // shared shader has.
    if (!raw || graphic->EffectiveColor().a < 1.0f || !raw->texture || (views_ && views_->count(raw))) return false;
    // This reads the texels on every call: little work for a gradient one texel wide, but it grows
    // with the size of the picture.
    for (const Color& c : raw->texture->pixels)
      if (c.a < 1.0f) return false;
    gradients = gradients && IsVerticalGradient(*raw->texture);
  }
  for (const SceneObject* child : object->children())
    if (!OnlyOpaqueTextures(child, false, gradients)) return false;
  return true;
}

// Needs at least one canvas, otherwise it returns before touching any GL state. Depth test and
// culling are off, so drawing order alone decides what covers what.
void GlUiRenderer::Draw(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
                        const CameraViewTextures* views, GlProgram& program, bool blend) {
  if (canvases.empty()) return;
  stats_ = &stats;
  views_ = views;
  screen_ = size;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  if (blend) {
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that coverage adds up in the framebuffer: 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would leave it at 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  program.Use();
  glUniform2f(program.Uniform("uScreen"), size.x, size.y);
  glUniform1i(program.Uniform("uAtlas"), 0);
  glUniform1i(program.Uniform("uImage"), 1);
  glBindVertexArray(vao_);
  // Other code may have bound something to unit 1 since the last call. Forgetting the record makes
  // the next line really bind the white texture.
  boundImage_ = 0;
  UseTexture(whiteTexture_);
  for (Canvas* canvas : canvases) {
    canvas->SetScreenSize(size);
    pixelsPerUnit_ = canvas->scaleFactor();
    DrawTree(canvas->object(), *canvas, true);
  }
  // The last batch must go out while the vertex array is bound and stats_ is still set.
  Flush();
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  // Both point to objects of the caller, so they are not kept beyond the call.
  stats_ = nullptr;
  views_ = nullptr;
}

// Draws an object's own graphics and then its children, so children lie on top. An inactive object
// hides its whole subtree, while a disabled component or a clear colour hides just that graphic.
void GlUiRenderer::DrawTree(SceneObject* object, Canvas& canvas, bool isRoot) {
  if (!object->activeInHierarchy()) return;
  if (!isRoot)
    if (Canvas* own = object->GetComponent<Canvas>(); own && own->enabled()) return;  // drawn as a canvas of its own
  for (const auto& component : object->components()) {
    if (component->destroyed() || !component->enabled()) continue;
    auto* graphic = dynamic_cast<const Graphic*>(component.get());
    if (!graphic || !graphic->rectTransform()) continue;
    Color color = graphic->EffectiveColor();
    if (color.a <= 0.0f) continue;
    // Read from right to left: local to canvas units, units to pixels, then the origin from the
    // screen's centre to its lower left corner. On 1280 by 720 with factor 2, the canvas point
    // (100, -50) lands at (840, 260).
    Mat4 toScreen = glm::translate(Mat4(1.0f), Vec3(screen_ * 0.5f, 0.0f)) *
                    glm::scale(Mat4(1.0f), Vec3(pixelsPerUnit_, pixelsPerUnit_, 1.0f)) *
                    graphic->rectTransform()->LocalToCanvas();
    if (auto* image = dynamic_cast<const Image*>(graphic))
      DrawImage(*image, toScreen, color);
    else if (auto* raw = dynamic_cast<const RawImage*>(graphic))
      DrawRawImage(*raw, toScreen, color);
    else if (auto* text = dynamic_cast<const Text*>(graphic))
      DrawText(*text, toScreen, color);
  }
  for (SceneObject* child : object->children()) DrawTree(child, canvas, false);
}

// First settles the mode and the rectangle from the kind of picture, then cuts that rectangle by
// the fill. Without a picture the frame keeps its defaults and gives a plain coloured rectangle.
void GlUiRenderer::DrawImage(const Image& image, const Mat4& toScreen, const Color& color) {
  const RectTransform& rt = *image.rectTransform();
  Vec2 lo = rt.rectMin(), hi = rt.rectMax();
  const std::string& picture = image.shownPicture();
  // Handled before the fill is looked at, so a vignette ignores fill method and amount.
  if (picture == VIGNETTE) {
    DrawVignette(image, toScreen, color);
    return;
  }
  Frame f;
  unsigned pictureTexture = 0;
  if (!picture.empty()) {
    const GlIcon* icon = GlIcons::Find(picture);
    if (!icon) return;  // an unknown picture draws nothing
    if (icon->kind == GlIcon::Kind::PANEL) {
      f.mode = MODE_ROUNDED;
      f.localCoords = true;
    } else if (icon->kind == GlIcon::Kind::PICTURE) {
      pictureTexture = PictureTexture(picture, *icon);
      Vec2 centre = (lo + hi) * 0.5f;
      // The largest centred square keeps the picture's proportions: a rectangle of 200 by 100 gets
      // one of 100 by 100.
      float half = std::min(hi.x - lo.x, hi.y - lo.y) * 0.5f;
      lo = centre - Vec2(half);
      hi = centre + Vec2(half);
      f.mode = MODE_PREMULTIPLIED;
    } else {
      const GlSdfAtlas::Glyph& g = atlas_.GetIcon(picture, *icon);
      if (!g.present) return;
      // Icons keep their shape: the largest centred square.
      Vec2 centre = (lo + hi) * 0.5f;
      float half = std::min(hi.x - lo.x, hi.y - lo.y) * 0.5f;
      lo = centre - Vec2(half);
      hi = centre + Vec2(half);
      f.mode = MODE_SDF;
      // The v values are swapped because the atlas runs from the top down while t runs up, so t =
      // 0 must take the glyph's lower edge.
      f.uvMin = {g.uvMin.x, g.uvMax.y};
      f.uvMax = {g.uvMax.x, g.uvMin.y};
    }
    if (icon->kind == GlIcon::Kind::PANEL) {
      f.origin = Apply(toScreen, lo.x, lo.y);
      f.axisS = Apply(toScreen, hi.x, lo.y) - f.origin;
      f.axisT = Apply(toScreen, lo.x, hi.y) - f.origin;
      Vec2 half{glm::length(f.axisS) * 0.5f, glm::length(f.axisT) * 0.5f};
      // Corner radius and border are shares of the shorter side in pixels: a panel of 200 by 80
      // with a corner radius of 0.25 gets 20 pixels. A border is at least one pixel wide, so it
      // does not vanish on small panels.
      f.extra = Vec3(half, std::min(half.x, half.y) * 2.0f * icon->cornerRadius);
      if (icon->border > 0.0f) f.ring = std::max(std::min(half.x, half.y) * 2.0f * icon->border, 1.0f);
    }
  }
  // A panel has its frame already; the others are placed only now, as lo and hi may have shrunk to
  // a square.
  if (f.mode != MODE_ROUNDED) {
    f.origin = Apply(toScreen, lo.x, lo.y);
    f.axisS = Apply(toScreen, hi.x, lo.y) - f.origin;
    f.axisT = Apply(toScreen, lo.x, hi.y) - f.origin;
  }
  // Panels, icons and plain rectangles do not sample unit 1, so they join the batch whatever image
  // is bound.
  if (pictureTexture) UseTexture(pictureTexture);
  float amount = image.fillAmount();
  switch (image.fillMethod) {
    case Image::FillMethod::NONE:
      EmitRect(f, color, 0, 0, 1, 1);
      break;
    case Image::FillMethod::HORIZONTAL:
      // An amount of 0.25 from the right covers s from 0.75 to 1; any other origin fills from the
      // left.
      if (image.fillOrigin == Image::FillOrigin::RIGHT)
        EmitRect(f, color, 1.0f - amount, 0, 1, 1);
      else
        EmitRect(f, color, 0, 0, amount, 1);
      break;
    case Image::FillMethod::VERTICAL:
      if (image.fillOrigin == Image::FillOrigin::TOP)
        EmitRect(f, color, 0, 1.0f - amount, 1, 1);
      else
        EmitRect(f, color, 0, 0, 1, amount);
      break;
    case Image::FillMethod::RADIAL_360:
      EmitRadial(f, color, amount, int(image.fillOrigin), image.fillClockwise);
      break;
  }
}

void GlUiRenderer::DrawVignette(const Image& image, const Mat4& toScreen, const Color& color) {
  // A frame of eight plain quads whose outer corners carry the colour and whose inner ones are
  // clear: the interpolated alpha darkens the edges and most of all the corners, with no texture
  // read, no shader of its own and no draw call of its own.
  const RectTransform& rt = *image.rectTransform();
  const Vec2 lo = rt.rectMin(), hi = rt.rectMax();
  // A rectangle of 1000 by 600 gets an inset of 252. The reach stays below half, so the inner
  // lines cannot cross.
  const float inset = std::min(hi.x - lo.x, hi.y - lo.y) * VIGNETTE_REACH;
  const float xs[4] = {lo.x, lo.x + inset, hi.x - inset, hi.x};
  const float ys[4] = {lo.y, lo.y + inset, hi.y - inset, hi.y};
  // Keeping the red, green and blue of the colour makes the fade one of alpha alone, without a
  // shift towards another tint.
  const Color clear = color.WithAlpha(0.0f);
  auto vertex = [&](int i, int j) {
    const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
    const Vec2 p = Apply(toScreen, xs[i], ys[j]);
    const Color& c = inner ? clear : color;
    return Vertex{p.x, p.y, 0.0f, 0.0f, c.r, c.g, c.b, c.a, float(MODE_SOLID), 0.0f, 0.0f, 0.0f};
  };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == 1 && j == 1) continue;  // the clear middle
      Vertex a = vertex(i, j), b = vertex(i + 1, j), d = vertex(i + 1, j + 1), e = vertex(i, j + 1);
      vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
    }
  if (stats_) ++stats_->uiQuads;
}

// A camera view takes precedence and needs no texture on the image; without either, nothing is
// drawn.
void GlUiRenderer::DrawRawImage(const RawImage& image, const Mat4& toScreen, const Color& color) {
  Frame f;
  f.mode = MODE_IMAGE;
  const CameraViewTexture* view = nullptr;
  if (views_)
    if (auto it = views_->find(&image); it != views_->end()) view = &it->second;
  if (view) {
    // A camera's view rendered this frame stands in for the texture.
    UseTexture(view->texture);
    f.mode = MODE_PREMULTIPLIED;
    f.uvMin = view->uvMin;
    f.uvMax = view->uvMax;
  } else {
    if (!image.texture || image.texture->width <= 0 || image.texture->height <= 0) return;
    // The bands carry their colours in the vertices, so the texture is neither uploaded nor bound
    // and the batch is not broken.
    if (!gradientBands_) UseTexture(TextureFor(image.texture));
  }
  const RectTransform& rt = *image.rectTransform();
  Vec2 lo = rt.rectMin(), hi = rt.rectMax();
  f.origin = Apply(toScreen, lo.x, lo.y);
  f.axisS = Apply(toScreen, hi.x, lo.y) - f.origin;
  f.axisT = Apply(toScreen, lo.x, hi.y) - f.origin;
  if (!gradientBands_ || view) {
    EmitRect(f, color, 0, 0, 1, 1);
    return;
  }
  // Filtered and clamped, the column is solid for half a texel at each end and linear between
  // the texel centres: one band per stretch, its colour interpolated from corner to corner.
  const Texture& t = *image.texture;
  const float h = float(t.height);
  // Rounds first and tints after, in the order the texture shaders work: they multiply a texel
  // already stored in 8 bits.
  auto texel = [&](int row) {
    Color c = Quantized(t.GetPixel(0, row));
    return Color(c.r * color.r, c.g * color.g, c.b * color.b, c.a * color.a);
  };
  auto band = [&](float t0, float t1, const Color& c0, const Color& c1) {
    Vertex a = At(f, c0, 0, t0), b = At(f, c0, 1, t0), d = At(f, c1, 1, t1), e = At(f, c1, 0, t1);
    vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
  };
  // A column of 4 texels gives five bands, split at 0.125, 0.375, 0.625 and 0.875. With a single
  // texel the loop does not run, and the two solid halves fill the rectangle.
  band(0.0f, 0.5f / h, texel(0), texel(0));
  for (int row = 0; row + 1 < t.height; ++row) band((float(row) + 0.5f) / h, (float(row) + 1.5f) / h, texel(row), texel(row + 1));
  band((h - 0.5f) / h, 1.0f, texel(t.height - 1), texel(t.height - 1));
  if (stats_) ++stats_->uiQuads;
}

// Lays the text out in the rectangle's size, then places each glyph as a quad of its own along a
// pen that runs on the baseline. Sizes come from the layout's fontSize, not the component's, so
// they agree with the lines it returned.
void GlUiRenderer::DrawText(const Text& text, const Mat4& toScreen, const Color& color) {
  if (text.text.empty() || text.fontSize <= 0.0f) return;
  const RectTransform& rt = *text.rectTransform();
  Vec2 lo = rt.rectMin(), hi = rt.rectMax();
  const FontMetrics& font = atlas_.font();
  const TextLines laid = LayOutText(font, text, hi - lo);
  const float size = laid.fontSize;
  const float k = size / GlSdfAtlas::BAKE_SIZE;  // canvas units per baked texel

  const float ascent = font.ascent() * size;
  const float lineHeight = (font.ascent() - font.descent() + font.lineGap()) * size;
  const float block = laid.size.y;
  // The alignment number packs both directions, so 5 means column 2 and row 1, right and middle.
  // The enum's order must keep to this.
  int a = int(text.alignment);
  int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  // The block's upper edge, with y up: in a rectangle from 0 to 100, a block 40 high set in the
  // middle starts at 70 and ends at 30.
  float top = row == 0 ? hi.y : row == 1 ? (lo.y + hi.y + block) * 0.5f : lo.y + block;
  UseTexture(boundImage_);
  // The outline first, the letters over it: the glyphs' distance field drawn twice, the first
  // time out to the outline's width (in baked texels, as far as the field reaches).
  const bool outlined = text.outlineWidth > 0.0f;
  // Takes the letters' alpha, so the outline fades together with them.
  const Color outline = text.OutlineColor().WithAlpha(color.a);
  // A width of 0.05 is 2.4 baked texels and moves the edge to 0.5 - 2.4 / 6 * 0.5 = 0.3. The cap
  // of 5.5 texels keeps the edge above 0, which the shader reads as no outline.
  const float outlineTexels = std::min(text.outlineWidth * GlSdfAtlas::BAKE_SIZE, float(GlSdfAtlas::PADDING) - 0.5f);
  const float outlineEdge = 0.5f - outlineTexels / float(GlSdfAtlas::PADDING) * 0.5f;
  // The passes run over the whole text, not glyph by glyph, so one letter's outline cannot cover
  // its neighbour.
  for (int pass = outlined ? 0 : 1; pass < 2; ++pass) {
    Frame f;
    f.mode = MODE_SDF;
    f.extra = Vec3(pass == 0 ? outlineEdge : 0.0f, 0.0f, 0.0f);
    const Color& c = pass == 0 ? outline : color;
    float baseline = top - ascent;
    for (const auto& line : laid.lines) {
      float w = font.Width(line) * size;
      float pen = column == 0 ? lo.x : column == 1 ? (lo.x + hi.x - w) * 0.5f : hi.x - w;
      for (size_t i = 0; i < line.size(); ++i) {
        const GlSdfAtlas::Glyph& g = atlas_.GetGlyph(line[i]);
        if (g.present) {
          // Offsets count downwards from the baseline while the canvas runs up, hence the minus:
          // with the baseline at 100, an offset of -30 and k = 0.5, the top lies at 115.
          float x0 = pen + g.offset.x * k, y1 = baseline - g.offset.y * k;
          float x1 = x0 + g.size.x * k, y0 = y1 - g.size.y * k;
          f.origin = Apply(toScreen, x0, y0);
          f.axisS = Apply(toScreen, x1, y0) - f.origin;
          f.axisT = Apply(toScreen, x0, y1) - f.origin;
          f.uvMin = {g.uvMin.x, g.uvMax.y};
          f.uvMax = {g.uvMax.x, g.uvMin.y};
          EmitRect(f, c, 0, 0, 1, 1);
        }
        // The pen moves on even when there is nothing to draw, which is how a space leaves its
        // gap.
        pen += font.Advance(line[i]) * size;
        if (i + 1 < line.size()) pen += font.Kerning(line[i], line[i + 1]) * size;
      }
      baseline -= lineHeight;
    }
  }
}
