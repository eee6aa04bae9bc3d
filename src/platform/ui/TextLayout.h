#pragma once
// Laying a label's text out in its box, the same for the renderer and for the tests: the lines
// the text breaks into and the size it is drawn at. A label is drawn on the lines of its own
// breaks ("\n"), or also broken where a line may break when it allows that (Text::wrap): between
// words, and in Japanese and Chinese between characters too, never before closing punctuation nor
// after an opening bracket. When that does not fit the box, the text shrinks until it does, down
// to the label's smallest size (Text::minFontSize).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"

class Text;

// The metrics of the fonts a language's texts are drawn in (TrueType or OpenType), per em. A
// character is drawn in the first font that has it: the Latin and Cyrillic font first, so digits
// and Latin letters look the same in every language, then the one for the language's own script.
// The lines' height comes from the first font.
class FontMetrics {
 public:
  // The fonts live in the content folder's fonts/: latin.ttf for the Latin and Cyrillic scripts,
  // <language>.ttf for a language whose script that lacks (cut at build time to the characters of
  // its table). A content folder without them uses the build's own (cut into its fonts/ folder)
  // and the system's DejaVu Sans Bold.
  static constexpr const char* FONT_FOLDER = "fonts";
  static constexpr const char* LATIN_FONT = "latin.ttf";
  static constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  static std::string PathFor(const std::string& contentDir);  // the Latin one
  // The fonts of a language's texts, first to last (the Latin one alone when its script needs no other).
  static std::vector<std::string> PathsFor(const std::string& contentDir, const std::string& language);

  FontMetrics();
  ~FontMetrics();
  FontMetrics(const FontMetrics&) = delete;
  FontMetrics& operator=(const FontMetrics&) = delete;

  // False with the reason naming the file when one cannot be used; then none is loaded.
  bool Load(const std::string& path, std::string& error);
  bool Load(const std::vector<std::string>& paths, std::string& error);
  bool loaded() const { return !faces_.empty(); }
  size_t faceCount() const { return faces_.size(); }

  // A glyph of one of the fonts; index 0: none of them has the character.
  struct GlyphId {
    int face = 0;
    int index = 0;
  };
  GlyphId Find(uint32_t codepoint) const;
  bool Has(uint32_t codepoint) const { return Find(codepoint).index != 0; }

  float Advance(uint32_t codepoint) const;
  float Kerning(uint32_t left, uint32_t right) const;
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative: below the baseline
  float lineGap() const { return lineGap_; }
  // A line's width: its advances and kerning.
  float Width(const std::vector<uint32_t>& line) const;

  // For a renderer that draws the glyphs: the box of a glyph's outline in its font's units,
  // false for an empty one.
  bool GlyphBox(GlyphId glyph, int& x0, int& y0, int& x1, int& y1) const;
  // A glyph's distance field at pixelsPerEm: onEdge on the outline, rising by perPixel per pixel
  // inside, padding pixels around; its size and its offset from the pen.
  std::vector<uint8_t> GlyphDistanceField(GlyphId glyph, float pixelsPerEm, int padding, uint8_t onEdge,
                                          float perPixel, int& width, int& height, int& xOffset, int& yOffset) const;
  // The same at a scale in the glyph's own font units (pixels per unit), for a glyph fitted to a box.
  std::vector<uint8_t> GlyphDistanceFieldPerUnit(GlyphId glyph, float pixelsPerUnit, int padding, uint8_t onEdge,
                                                 float perPixel, int& width, int& height, int& xOffset,
                                                 int& yOffset) const;

 private:
  struct Face;
  std::vector<std::unique_ptr<Face>> faces_;
  mutable std::unordered_map<uint32_t, GlyphId> found_;
  mutable std::unordered_map<uint32_t, float> advances_;
  float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;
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
