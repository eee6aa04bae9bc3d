#include "platform/render/gl/GlRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraView.h"
#include "platform/render/gl/GlRenderTarget.h"
#include "platform/render/gl/GlSceneRenderer.h"
#include "platform/render/gl/GlUiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"

namespace {

// Depth and stencil share one buffer. Cleared together they are one plain fill; depth alone has
// to keep every stencil byte, which a software renderer does as a read and a write of each pixel.
constexpr GLbitfield CLEAR_ALL = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

// One triangle that covers the screen, its corners made from the vertex index.
const char* kStretchVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Alpha is forced to 1, so the stretched scene is opaque whatever alpha the drawing left in the
// target.
const char* kStretchFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
  if (stretchVao_) glDeleteVertexArrays(1, &stretchVao_);
}

bool GlRenderer::InitForContent(const std::string& contentDir, const std::string& language, std::string& error) {
  return Init(GlUiRenderer::FontPaths(contentDir, language), error);
}

bool GlRenderer::Init(const std::vector<std::string>& fontPaths, std::string& error) {
  auto scene = std::make_unique<GlSceneRenderer>();
  if (!scene->Init(error)) return false;
  auto ui = std::make_unique<GlUiRenderer>();
  if (!ui->Init(fontPaths, error)) return false;
  if (!stretch_.Build("stretch", kStretchVertex, kStretchFragment, error)) return false;
  if (!stretchVao_) glGenVertexArrays(1, &stretchVao_);
  scene_ = std::move(scene);
  ui_ = std::move(ui);
  return true;
}

void GlRenderer::SetFixedScale(float scale) {
  adaptive_ = false;
  // NaN is caught first because ordered comparisons with it are false and std::clamp would hand it
  // straight back.
  fixedScale_ = std::isnan(scale) ? RenderScale::MAX_SCALE : std::clamp(scale, RenderScale::MIN_SCALE, RenderScale::MAX_SCALE);
}

void GlRenderer::SetAdaptiveScale(bool on) {
  if (!on) {
    SetFixedScale(RenderScale::MAX_SCALE);
    return;
  }
  // The budget restarts only when switching over from a fixed scale; calling this again while
  // adaptive keeps it.
  if (!adaptive_) budget_.Reset();
  adaptive_ = true;
  // An empty time point makes MeasureFrame skip one interval, so the gap before the switch is not
  // counted as a frame.
  lastFrame_ = {};
}

// Feeds budget_ the seconds between the starts of successive Render calls; with adaptive scaling
// off, only the time stamp moves on.
void GlRenderer::MeasureFrame() {
  auto now = std::chrono::steady_clock::now();
  if (adaptive_ && lastFrame_ != std::chrono::steady_clock::time_point{})
    budget_.AddFrame(std::chrono::duration<float>(now - lastFrame_).count());
  lastFrame_ = now;
}

bool GlRenderer::RenderScaled(World& world, const Vec2& size, float scale, unsigned framebuffer) {
  const int width = std::max(1, int(std::lround(size.x * scale))), height = std::max(1, int(std::lround(size.y * scale)));
  const int samples = RenderScale::MsaaAt(scale) ? 4 : 0;
  if (!sceneTarget_ || sceneTarget_->width() != width || sceneTarget_->height() != height || sceneSamples_ != samples) {
    sceneTarget_ = std::make_unique<GlRenderTarget>();
    sceneSamples_ = samples;
    if (!sceneTarget_->Create(width, height, samples, true)) {
      sceneTarget_.reset();
      return false;
    }
  }
  // The shadow map first, so that it is filled while the backdrop goes out.
  scene_->PrepareFrame(world, Vec2(float(width), float(height)), stats_);
  sceneTarget_->Bind();
  glClear(CLEAR_ALL);
  // The canvases lay out in full-size pixels; the smaller viewport only draws them with fewer.
  ui_->RenderBackdrop(behind_, size, stats_, &viewTextures_);
  scene_->Render(world, Vec2(float(width), float(height)), stats_);
  sceneTarget_->Resolve();

  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  stretch_.Use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneTarget_->colorTexture());
  glUniform1i(stretch_.Uniform("uScene"), 0);
  glBindVertexArray(stretchVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++stats_.drawCalls;
  return true;
}

void GlRenderer::RenderCameraViews(World& world) {
  viewTextures_.clear();
  views_.clear();
  wanted_.clear();
  for (Canvas* canvas : canvases_) canvas->object()->GetComponentsInChildren(views_, false);
  float pixels = 0.0f;
  for (CameraView* view : views_) {
    if (int(wanted_.size()) >= MAX_CAMERA_VIEWS) break;
    auto* component = dynamic_cast<Component*>(view);
    RawImage* image = component ? component->object()->GetComponent<RawImage>() : nullptr;
    // Only what shows this frame costs a pass.
    if (!image || !image->isActiveAndEnabled() || !image->rectTransform() || image->EffectiveAlpha() <= 0.0f) continue;
    Camera* camera = view->viewCamera();
    if (!camera || !camera->isActiveAndEnabled()) continue;
    if (std::any_of(wanted_.begin(), wanted_.end(), [image](const WantedView& w) { return w.image == image; }))
      continue;  // met again through a nested canvas
    const RectTransform& rt = *image->rectTransform();
    Vec2 rect = rt.rectMax() - rt.rectMin();
    Mat4 toCanvas = rt.LocalToCanvas();
    float pixelsPerUnit = rt.canvas() ? rt.canvas()->scaleFactor() : 1.0f;
    pixels = std::max(pixels, std::max(glm::length(Vec3(toCanvas[0])) * rect.x, glm::length(Vec3(toCanvas[1])) * rect.y) *
                                  pixelsPerUnit);
    // The projection sees the raw image's shape; the square cell stretches back to it.
    wanted_.push_back({image, camera, rect.x > 0.0f && rect.y > 0.0f ? rect.x / rect.y : 1.0f});
  }
  if (wanted_.empty()) {
    // Shut for a while (the shop closed): the buffers go back.
    if (viewAtlas_ && frame_ > viewAtlasUsed_ + 120) viewAtlas_.reset();
    return;
  }

  // Every view is a cell of one multisampled target, drawn in one render pass: about as many
  // texels a side as the largest raw image covers pixels, rows of VIEW_COLUMNS.
  const int side = std::clamp((int(std::ceil(pixels)) + 31) / 32 * 32, 64, CAMERA_VIEW_SIZE);
  const int count = int(wanted_.size());
  const int columns = std::min(count, VIEW_COLUMNS), rows = (count + columns - 1) / columns;
  if (!viewAtlas_ || viewAtlas_->width() != columns * side || viewAtlas_->height() != rows * side) {
    viewAtlas_ = std::make_unique<GlRenderTarget>();
    if (!viewAtlas_->Create(columns * side, rows * side, 4, true)) {
      viewAtlas_.reset();
      return;
    }
  }
  viewAtlasUsed_ = frame_;
  const Vec2 atlas{float(viewAtlas_->width()), float(viewAtlas_->height())};
  viewAtlas_->Bind();
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  for (int i = 0; i < count; ++i) {
    const WantedView& w = wanted_[size_t(i)];
    const int x = (i % columns) * side, y = (i / columns) * side;
    glScissor(x, y, side, side);
    Color clear = w.camera->clearFlags == CameraClear::SOLID_COLOR ? w.camera->backgroundColor : Color::Clear();
    glClearColor(clear.r * clear.a, clear.g * clear.a, clear.b * clear.a, clear.a);  // premultiplied
    glClear(CLEAR_ALL);
    scene_->RenderView(world, *w.camera, Vec4(float(x), float(y), float(side), float(side)), w.aspect, stats_);
    glDepthMask(GL_TRUE);
    // Half a texel in from the cell's edges, so filtering never reaches the neighbour.
    viewTextures_[w.image] = {viewAtlas_->colorTexture(), (Vec2(float(x), float(y)) + 0.5f) / atlas,
                              (Vec2(float(x + side), float(y + side)) - 0.5f) / atlas};
    ++stats_.cameraViews;
  }
  glDisable(GL_SCISSOR_TEST);  // the resolve's blit would be cut by it
  viewAtlas_->Resolve();
}

void GlRenderer::SetPassPart(int64_t triangles) {
  if (scene_) scene_->SetPassPart(triangles);
}

int64_t GlRenderer::passPart() const { return scene_ ? scene_->passPart() : 0; }

void GlRenderer::Render(World& world, const Vec2& size) {
  stats_ = GlRenderStats{};
  if (!scene_ || size.x < 1.0f || size.y < 1.0f) return;
  MeasureFrame();
  ++frame_;
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  scene_->BeginFrame(world);
  // The canvases met on the scene's walk, as Canvas::CollectActive gives them: enabled ones, in
  // their sort order.
  canvases_ = scene_->canvases();
  Canvas::KeepActiveInOrder(canvases_);
  for (Canvas* c : canvases_) c->SetScreenSize(size);
  RenderCameraViews(world);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
  glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
  Color clear{0.0f, 0.0f, 0.0f, 1.0f};
  Camera* camera = scene_->mainCamera();
  if (camera && camera->clearFlags == CameraClear::SOLID_COLOR) clear = camera->backgroundColor;
  glDepthMask(GL_TRUE);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);

  behind_.clear();
  over_.clear();
  for (Canvas* c : canvases_) (c->behindScene ? behind_ : over_).push_back(c);
  const float scale = this->scale();
  stats_.resolutionScale = scale;
  if (scale >= RenderScale::MAX_SCALE || !RenderScaled(world, size, scale, GLuint(target))) {
    sceneTarget_.reset();  // full resolution draws straight into the framebuffer
    stats_.resolutionScale = 1.0f;
    scene_->PrepareFrame(world, size, stats_);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
    glClear(CLEAR_ALL);
    ui_->RenderBackdrop(behind_, size, stats_, &viewTextures_);
    scene_->Render(world, size, stats_);
  }
  ui_->Render(over_, size, stats_, &viewTextures_);
}

// Reads from the framebuffer bound at the time, such as the plain one GlRenderTarget::Resolve
// leaves, and returns RGBA rows from the top down.
std::vector<uint8_t> GlRenderer::ReadPixels(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  if (pixels.empty()) return pixels;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL counts rows from the bottom.
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> flipped(row);
  // Swaps rows from both ends inward: with 5 rows, 0 trades with 4 and 1 with 3, and the middle
  // row stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = &pixels[size_t(y) * row];
    uint8_t* b = &pixels[size_t(height - 1 - y) * row];
    std::memcpy(flipped.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, flipped.data(), row);
  }
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // a screenshot is opaque
  return pixels;
}
