/*
 * Keeps one or two framebuffers: a plain one that holds the finished colour and, when
 * multisampling is on, a second one that takes the draws. A frame goes Bind, draw, Resolve; with
 * multisampling, the plain buffer and its texture get the new colour only when Resolve copies the
 * samples across. Create may be called again, since it releases the earlier buffers first.
 */
#include "platform/render/gl/GlRenderTarget.h"

#include <GLES3/gl3.h>

#include <algorithm>

GlRenderTarget::~GlRenderTarget() { Release(); }

void GlRenderTarget::Release() {
  GLuint framebuffers[2] = {msFramebuffer_, framebuffer_};
  GLuint renderbuffers[4] = {msColor_, msDepth_, color_, depth_};
  // GL skips the name 0 in these lists, so buffers that were not made need no check; zeroing the
  // members afterwards makes a second Release harmless.
  glDeleteFramebuffers(2, framebuffers);
  glDeleteRenderbuffers(4, renderbuffers);
  if (colorTexture_) glDeleteTextures(1, &colorTexture_);
  msFramebuffer_ = msColor_ = msDepth_ = framebuffer_ = color_ = depth_ = colorTexture_ = 0;
}

bool GlRenderTarget::Create(int width, int height, int samples, bool sampleable) {
  Release();
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The driver's limit wins over the request; a result of 0 or 1 skips the multisampled buffers
  // below.
  samples = std::min(samples, int(maxSamples));

  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &depth_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (sampleable) {
    glGenTextures(1, &colorTexture_);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
  } else {
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // If the framebuffer is incomplete, the names stay in the members for the destructor or the next
  // Create to free.
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  if (ok && samples > 1) {
    glGenFramebuffers(1, &msFramebuffer_);
    glGenRenderbuffers(1, &msColor_);
    glGenRenderbuffers(1, &msDepth_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
    // Format and size equal the plain buffer's, which GL ES demands when a blit resolves samples.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // No multisampling then; the plain buffer still works.
      GLuint f = msFramebuffer_;
      GLuint r[2] = {msColor_, msDepth_};
      glDeleteFramebuffers(1, &f);
      glDeleteRenderbuffers(2, r);
      msFramebuffer_ = msColor_ = msDepth_ = 0;
    }
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

void GlRenderTarget::Bind() {
  // Without a multisampled framebuffer the draws land in the plain one directly, so Resolve has
  // nothing to copy.
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_ ? msFramebuffer_ : framebuffer_);
  glViewport(0, 0, width_, height_);
}

void GlRenderTarget::Resolve() {
  if (msFramebuffer_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Read and draw both end on the plain buffer, also when no blit was needed.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void GlRenderTarget::BindWindow() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
