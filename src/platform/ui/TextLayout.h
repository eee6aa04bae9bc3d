#pragma once
// Laying a label's text out in its box, the same for the renderer and for the tests: the lines
// the text breaks into and the size it is drawn at. A label is drawn on the lines of its own
// breaks ("\n"), or also broken between words when it allows that (Text::wrap); it never breaks
// inside a word. When that does not fit the box, the text shrinks until it does, down to the
// label's smallest size (Text::minFontSize).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"

class Text;

// Horizontal and vertical metrics of a TrueType font, per em.
class FontMetrics {
 public:
  // The labels are drawn in the content folder's font.ttf; without one, the system's DejaVu
  // Sans Bold.
  static constexpr const char* CONTENT_FONT = "font.ttf";
  static constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  static std::string PathFor(const std::string& contentDir);

  FontMetrics();
  ~FontMetrics();
  FontMetrics(const FontMetrics&) = delete;
  FontMetrics& operator=(const FontMetrics&) = delete;

  // False with the reason naming the file when it cannot be used.
  bool Load(const std::string& path, std::string& error);
  bool loaded() const { return font_ != nullptr; }

  float Advance(uint32_t codepoint) const;
  float Kerning(uint32_t left, uint32_t right) const;
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative: below the baseline
  float lineGap() const { return lineGap_; }
  // A line's width: its advances and kerning.
  float Width(const std::vector<uint32_t>& line) const;

  // For a renderer that draws the glyphs. The font's index of a character (0: it has none) and
  // the box of a glyph's outline in font units, false for an empty one.
  int GlyphIndex(uint32_t codepoint) const;
  bool GlyphBox(int glyph, int& x0, int& y0, int& x1, int& y1) const;
  // A glyph's distance field at pixelsPerUnit (font units): onEdge on the outline, rising by
  // perPixel per pixel inside, padding pixels around; its size and its offset from the pen.
  std::vector<uint8_t> GlyphDistanceField(int glyph, float pixelsPerUnit, int padding, uint8_t onEdge, float perPixel,
                                          int& width, int& height, int& xOffset, int& yOffset) const;
  // Font units per em, the inverse: what one em is in the font's own units.
  float unitsPerEm() const { return em_ > 0.0f ? 1.0f / em_ : 1.0f; }

 private:
  struct Font;
  std::unique_ptr<Font> font_;
  mutable std::unordered_map<uint32_t, float> advances_;
  float em_ = 1.0f, ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;
};

struct TextLines {
  float fontSize = 0.0f;  // canvas units, as drawn
  std::vector<std::vector<uint32_t>> lines;
  Vec2 size{0.0f};  // the block's width and height at that size
  bool fits = false;  // within the box at a size no smaller than the label's smallest
};

// Decodes UTF-8; broken sequences come out as U+FFFD and decoding goes on.
std::vector<uint32_t> DecodeUtf8(const std::string& s);

// The label's text in a box of that size (canvas units).
TextLines LayOutText(const FontMetrics& font, const Text& text, const Vec2& box);
