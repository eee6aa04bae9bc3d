#pragma once
// An offscreen framebuffer of a fixed size, drawn with multisampling and resolved into a plain
// colour buffer for reading back: screenshots and benchmarks need no visible window of that size.
// Made sampleable, the plain colour buffer is a texture that the UI can draw (camera views).
class GlRenderTarget {
 public:
  GlRenderTarget() = default;
  ~GlRenderTarget();
  GlRenderTarget(const GlRenderTarget&) = delete;
  GlRenderTarget& operator=(const GlRenderTarget&) = delete;

  // samples 0 or 1 draws without multisampling. False when the driver refuses the buffers.
  bool Create(int width, int height, int samples = 4, bool sampleable = false);
  // Binds the framebuffer to draw into.
  void Bind();
  // Resolves the samples and leaves the plain buffer bound for ReadPixels.
  void Resolve();
  // Back to the window's framebuffer.
  static void BindWindow();

  // The resolved colour as a texture (sampleable targets only, else 0).
  unsigned colorTexture() const { return colorTexture_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void Release();
  unsigned msFramebuffer_ = 0, msColor_ = 0, msDepth_ = 0;
  unsigned framebuffer_ = 0, color_ = 0, depth_ = 0, colorTexture_ = 0;
  int width_ = 0, height_ = 0;
};
