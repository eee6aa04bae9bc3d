#pragma once
// One single-channel distance-field texture holding the fonts' glyphs (baked on first use) and
// the shape icons, so all text and icons of the UI draw from one texture and stay sharp at any
// size. Texels hold 0.5 on the outline, more inside, less outside.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/TextLayout.h"

struct GlIcon;

class GlSdfAtlas {
 public:
  static constexpr int SIZE = 1024;        // texels a side
  static constexpr float BAKE_SIZE = 48;   // glyphs are baked at this em size in texels
  static constexpr int PADDING = 6;        // the distance range either side of the outline
  static constexpr int ICON_CELL = 96;     // square cell of an icon, padding included

  struct Glyph {
    bool present = false;  // false: nothing to draw (a space, or the font lacks it)
    Vec2 uvMin{0.0f}, uvMax{0.0f};
    Vec2 offset{0.0f};  // from the pen on the baseline to the bitmap's top-left, texels, y down
    Vec2 size{0.0f};    // bitmap size in texels
    float advance = 0.0f;
  };

  GlSdfAtlas();
  ~GlSdfAtlas();
  GlSdfAtlas(const GlSdfAtlas&) = delete;
  GlSdfAtlas& operator=(const GlSdfAtlas&) = delete;

  // Reads the fonts (first to last, see FontMetrics) and makes the texture (a context must be
  // current). False with the reason naming the file when one cannot be used.
  bool Init(const std::vector<std::string>& fontPaths, std::string& error);

  const Glyph& GetGlyph(uint32_t codepoint);
  // The baked icon cell of a glyph or shape icon.
  const Glyph& GetIcon(const std::string& name, const GlIcon& icon);
  // The fonts the glyphs are baked from; they also lay the text out.
  const FontMetrics& font() const { return font_; }

  // Glyphs and icons that found no room left (they draw nothing).
  int unplaced() const { return unplaced_; }

  // Sends newly baked texels to the texture and binds it to the active texture unit.
  void Bind();
  unsigned texture() const { return texture_; }

 private:
  bool Place(int w, int h, int& x, int& y);
  void Store(int x, int y, int w, int h, const uint8_t* pixels);
  Glyph Finish(int x, int y, int w, int h);

  FontMetrics font_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  std::unordered_map<std::string, Glyph> icons_;
  std::vector<uint8_t> pixels_;
  unsigned texture_ = 0;
  bool dirty_ = true;
  int dirtyMinY_ = 0, dirtyMaxY_ = SIZE;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  int unplaced_ = 0;
};
