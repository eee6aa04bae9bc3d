#pragma once
// The UI part of a frame: canvases in their drawing order, each element after its parent and
// earlier siblings: plain and rounded rectangles, icons, raw images and text, tinted by their
// colour and faded by their opacity groups, with horizontal, vertical and radial fills.
//
// Everything that samples the distance-field atlas (icons, text) or nothing (rectangles) shares
// one vertex stream; only a change of raw image texture starts a new draw call.
//
// An image whose picture is "vignette" is drawn as its colour darkening the rectangle's edges and
// corners and fading to clear towards the middle: the cheap softening behind the result screens.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Texture.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/GlRenderStats.h"
#include "platform/render/gl/GlSdfAtlas.h"

class Canvas;
struct GlIcon;
class Image;
class RawImage;
class SceneObject;
class Text;

// Where a camera view drawn this frame lies: a texture with premultiplied alpha and the part of
// it that holds the view.
struct CameraViewTexture {
  unsigned texture = 0;
  Vec2 uvMin{0.0f}, uvMax{1.0f};
};
// The camera views of this frame, by the raw image that shows each.
using CameraViewTextures = std::unordered_map<const RawImage*, CameraViewTexture>;

class GlUiRenderer {
 public:
  // The fonts of a language's texts, from the content folder or the build (FontMetrics::PathsFor,
  // which the layout tests read too).
  static std::vector<std::string> FontPaths(const std::string& contentDir, const std::string& language) {
    return FontMetrics::PathsFor(contentDir, language);
  }
  static constexpr const char* VIGNETTE = "vignette";

  GlUiRenderer();
  ~GlUiRenderer();
  GlUiRenderer(const GlUiRenderer&) = delete;
  GlUiRenderer& operator=(const GlUiRenderer&) = delete;

  bool Init(const std::vector<std::string>& fontPaths, std::string& error);
  // The fonts the text is laid out and drawn in, and the atlas their glyphs are baked into.
  const FontMetrics& font() const { return atlas_.font(); }
  GlSdfAtlas& atlas() { return atlas_; }
  // Draws the canvases, in the order given, over the bound framebuffer of that size in pixels.
  // A raw image found in views shows that view in place of its own texture.
  void Render(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
              const CameraViewTextures* views = nullptr);
  // The same for canvases behind the scene: when they hold only opaque raw images (the gradient
  // backdrop), through a shader of their own without blending; when those are all vertical
  // gradients, as bands of interpolated colour without a texture read.
  void RenderBackdrop(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
                      const CameraViewTextures* views = nullptr);

 private:
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float mode, p1, p2, p3;
  };
  // A rectangle in screen pixels: a corner and the two edges from it, with what its far corner
  // maps to in texture and local coordinates.
  struct Frame {
    Vec2 origin, axisS, axisT;
    Vec2 uvMin{0.0f}, uvMax{1.0f};
    int mode = 0;
    float ring = 0.0f;  // rounded panels: the ring's width in pixels, 0 filled
    Vec3 extra{0.0f};
    bool localCoords = false;  // rounded panels: uv holds pixels from the centre
  };
  struct GpuTexture {
    std::weak_ptr<Texture> source;
    uint64_t version = ~0ull;
    unsigned id = 0;
  };

  void Draw(const std::vector<Canvas*>& canvases, const Vec2& size, GlRenderStats& stats,
            const CameraViewTextures* views, GlProgram& program, bool blend);
  // Whether every picture drawn under object is an opaque raw image; gradients is cleared when
  // one of them is not a vertical gradient.
  bool OnlyOpaqueTextures(const SceneObject* object, bool isRoot, bool& gradients) const;
  void DrawTree(SceneObject* object, Canvas& canvas, bool isRoot);
  void DrawImage(const Image& image, const Mat4& toScreen, const Color& color);
  void DrawVignette(const Image& image, const Mat4& toScreen, const Color& color);
  void DrawRawImage(const RawImage& image, const Mat4& toScreen, const Color& color);
  void DrawText(const Text& text, const Mat4& toScreen, const Color& color);
  Vertex At(const Frame& f, const Color& c, float s, float t) const;
  void EmitRect(const Frame& f, const Color& c, float s0, float t0, float s1, float t1);
  void EmitRadial(const Frame& f, const Color& c, float amount, int origin, bool clockwise);
  void UseTexture(unsigned id);
  unsigned TextureFor(const TexturePtr& texture);
  // The painted texture of a coloured picture, made on first use.
  unsigned PictureTexture(const std::string& name, const GlIcon& icon);
  void Flush();

  GlProgram program_;
  GlProgram backdrop_;
  GlProgram gradient_;
  bool gradientBands_ = false;  // drawing a backdrop of vertical gradients through gradient_
  GlSdfAtlas atlas_;
  unsigned vao_ = 0, buffer_ = 0;
  size_t capacity_ = 0;
  std::vector<Vertex> vertices_;
  std::unordered_map<const Texture*, GpuTexture> textures_;
  std::unordered_map<std::string, unsigned> pictures_;
  const CameraViewTextures* views_ = nullptr;
  unsigned whiteTexture_ = 0;
  unsigned boundImage_ = 0;
  Vec2 screen_{1.0f};
  float pixelsPerUnit_ = 1.0f;
  GlRenderStats* stats_ = nullptr;
};
