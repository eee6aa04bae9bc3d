/*
 * Builds one single-channel texture of signed distance fields, from font glyphs and from icons, as
 * they are first asked for. A lookup that misses its cache makes the field, has Place reserve a
 * rectangle, Store copy the texels into the CPU copy and Finish turn the rectangle into texture
 * coordinates. Bind later sends the changed rows to GL, so lookups for a draw must come before its
 * Bind. Init comes first: results are cached even when empty, so a glyph asked for without a font
 * stays empty.
 */
#include "platform/render/gl/GlSdfAtlas.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/render/gl/GlIcons.h"

namespace {

constexpr int ONEDGE = 128;
constexpr float DIST_SCALE = float(ONEDGE) / float(GlSdfAtlas::PADDING);

// The edge encodes as 128, half of PADDING texels outside it as 64, and PADDING texels outside as
// 0. PADDING texels inside would give 256, hence the clamp before the cast.
uint8_t Encode(float distanceInside) {
  float v = float(ONEDGE) + distanceInside * DIST_SCALE;
  return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

GlSdfAtlas::GlSdfAtlas() : pixels_(size_t(SIZE) * SIZE, 0) {}

GlSdfAtlas::~GlSdfAtlas() {
  if (texture_) glDeleteTextures(1, &texture_);
}

bool GlSdfAtlas::Init(const std::vector<std::string>& fontPaths, std::string& error) {
  if (!font_.Load(fontPaths, error)) return false;

  // A solid block at the corner: plain rectangles sample it.
  for (int y = 0; y < 1; ++y)
    for (int x = 0; x < 1; ++x) pixels_[size_t(y) * SIZE + size_t(x)] = 255;

  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Rows are packed without gaps, while GL assumes 4-byte alignment by default.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, SIZE, SIZE, 0, GL_RED, GL_UNSIGNED_BYTE, pixels_.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  dirty_ = false;
  return true;
}

// Fills shelves from left to right, each as high as its tallest entry, with one texel between
// neighbours so that linear filtering does not mix them. Nothing is ever freed.
bool GlSdfAtlas::Place(int w, int h, int& x, int& y) {
  if (w + 2 > SIZE || h + 2 > SIZE) return false;
  if (shelfX_ + w + 1 > SIZE) {
    shelfY_ += shelfHeight_ + 1;
    shelfX_ = 1;
    shelfHeight_ = 0;
  }
  if (shelfY_ + h + 1 > SIZE) {  // full: later glyphs draw nothing
    ++unplaced_;
    return false;
  }
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, h);
  return true;
}

// The rectangle must come from Place, as bounds are not checked here. Only the range of changed
// rows is tracked, not columns.
void GlSdfAtlas::Store(int x, int y, int w, int h, const uint8_t* pixels) {
  for (int row = 0; row < h; ++row)
    std::memcpy(&pixels_[size_t(y + row) * SIZE + size_t(x)], pixels + size_t(row) * size_t(w), size_t(w));
  if (!dirty_) {
    dirtyMinY_ = y;
    dirtyMaxY_ = y + h;
  } else {
    dirtyMinY_ = std::min(dirtyMinY_, y);
    dirtyMaxY_ = std::max(dirtyMaxY_, y + h);
  }
  dirty_ = true;
}

GlSdfAtlas::Glyph GlSdfAtlas::Finish(int x, int y, int w, int h) {
  Glyph g;
  g.present = true;
  g.uvMin = Vec2(float(x) / SIZE, float(y) / SIZE);
  g.uvMax = Vec2(float(x + w) / SIZE, float(y + h) / SIZE);
  g.size = Vec2(float(w), float(h));
  return g;
}

const GlSdfAtlas::Glyph& GlSdfAtlas::GetGlyph(uint32_t codepoint) {
  auto it = glyphs_.find(codepoint);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  if (font_.loaded()) {
    const FontMetrics::GlyphId glyph = font_.Find(codepoint);
    // The copy includes the advance of '?'. Exempting '?' itself ends the recursion when the font
    // lacks it too.
    if (glyph.index == 0 && codepoint != '?') return glyphs_[codepoint] = GetGlyph('?');  // a stand-in beats a gap
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<uint8_t> sdf =
        font_.GlyphDistanceField(glyph, BAKE_SIZE, PADDING, ONEDGE, DIST_SCALE, w, h, xoff, yoff);
    int x = 0, y = 0;
    if (!sdf.empty() && Place(w, h, x, y)) {
      Store(x, y, w, h, sdf.data());
      g = Finish(x, y, w, h);
      g.offset = Vec2(float(xoff), float(yoff));
    }
    // Set even without a bitmap, so that a blank or unplaced glyph still moves the text on.
    g.advance = font_.Advance(codepoint) * BAKE_SIZE;
  }
  return glyphs_[codepoint] = g;
}

// The name alone is the key: a later call with the same name and another icon gets the first
// result.
const GlSdfAtlas::Glyph& GlSdfAtlas::GetIcon(const std::string& name, const GlIcon& icon) {
  auto it = icons_.find(name);
  if (it != icons_.end()) return it->second;
  Glyph g;
  std::vector<uint8_t> cell(size_t(ICON_CELL) * ICON_CELL, 0);
  const float inner = float(ICON_CELL - 2 * PADDING);  // the [-1, 1] square in texels
  bool drawn = false;
  if (icon.kind == GlIcon::Kind::SHAPE && icon.distance) {
    for (int y = 0; y < ICON_CELL; ++y)
      for (int x = 0; x < ICON_CELL; ++x) {
        // Texel centres map to the square with y up, so column PADDING lands at -1 + 1 / inner.
        Vec2 p{(float(x) + 0.5f - ICON_CELL * 0.5f) / (inner * 0.5f), (ICON_CELL * 0.5f - float(y) - 0.5f) / (inner * 0.5f)};
        // Shape distances are negative inside, Encode wants the opposite sign, and half of inner
        // converts them to texels.
        cell[size_t(y) * ICON_CELL + size_t(x)] = Encode(-icon.distance(p) * inner * 0.5f);
      }
    drawn = true;
  } else if (icon.kind == GlIcon::Kind::GLYPH && font_.loaded()) {
    const FontMetrics::GlyphId glyph = font_.Find(icon.codepoint);
    int x0, y0, x1, y1;
    if (font_.GlyphBox(glyph, x0, y0, x1, y1)) {
      // The longer side of the box spans the inner square, which keeps the proportions.
      float scale = inner / float(std::max(x1 - x0, y1 - y0));
      int w = 0, h = 0, xoff = 0, yoff = 0;
      std::vector<uint8_t> sdf =
          font_.GlyphDistanceFieldPerUnit(glyph, scale, PADDING, ONEDGE, DIST_SCALE, w, h, xoff, yoff);
      if (!sdf.empty()) {
        // Centre the glyph's box in the cell.
        int ox = (ICON_CELL - w) / 2, oy = (ICON_CELL - h) / 2;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int cx = ox + x, cy = oy + y;
            // A field larger than the cell makes ox or oy negative, and what sticks out is
            // dropped.
            if (cx >= 0 && cy >= 0 && cx < ICON_CELL && cy < ICON_CELL)
              cell[size_t(cy) * ICON_CELL + size_t(cx)] = sdf[size_t(y) * size_t(w) + size_t(x)];
          }
        drawn = true;
      }
    }
  }
  int x = 0, y = 0;
  if (drawn && Place(ICON_CELL, ICON_CELL, x, y)) {
    Store(x, y, ICON_CELL, ICON_CELL, cell.data());
    g = Finish(x, y, ICON_CELL, ICON_CELL);
  }
  return icons_[name] = g;
}

void GlSdfAtlas::Bind() {
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (dirty_ && texture_) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Whole rows are sent, so the source needs no row stride.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyMinY_, SIZE, dirtyMaxY_ - dirtyMinY_, GL_RED, GL_UNSIGNED_BYTE,
                    &pixels_[size_t(dirtyMinY_) * SIZE]);
    dirty_ = false;
  }
}
