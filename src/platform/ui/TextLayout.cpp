/*
 * Reads a TrueType font, measures its glyphs and breaks and shrinks text to fit a box. Load must
 * succeed before the measurements mean anything; until then they come back as zero or empty. Font
 * metrics are kept in ems, so one measured width serves every font size by multiplication.
 * LayOutText decodes the text, splits it into lines, measures them and repeats at smaller sizes
 * until they fit or the smallest size is reached.
 */
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cstdio>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "platform/ui/Text.h"

// stbtt_fontinfo points into data, so the bytes must stay alive and unmoved for as long as info is
// used.
struct FontMetrics::Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info;
};

FontMetrics::FontMetrics() = default;
FontMetrics::~FontMetrics() = default;

bool FontMetrics::Load(const std::string& path, std::string& error) {
  auto font = std::make_unique<Font>();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open the font";
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // ftell returns -1 on failure, which is taken as an empty file and refused below.
  font->data.resize(size_t(std::max(length, 0L)));
  size_t got = length > 0 ? std::fread(font->data.data(), 1, font->data.size(), f) : 0;
  std::fclose(f);
  if (got != font->data.size() || got == 0 ||
      !stbtt_InitFont(&font->info, font->data.data(), stbtt_GetFontOffsetForIndex(font->data.data(), 0))) {
    error = path + ": not a TrueType font";
    return false;
  }
  // The old font is replaced only here, so a failed load leaves the previous one working.
  font_ = std::move(font);
  em_ = stbtt_ScaleForMappingEmToPixels(&font_->info, 1.0f);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font_->info, &ascent, &descent, &gap);
  ascent_ = float(ascent) * em_;
  // The descent is normally negative, below the baseline, which is why line heights subtract it.
  descent_ = float(descent) * em_;
  lineGap_ = float(gap) * em_;
  // Cached advances belong to the previous font.
  advances_.clear();
  return true;
}

std::string FontMetrics::PathFor(const std::string& contentDir) {
  std::string own = contentDir + "/" + CONTENT_FONT;
  if (std::FILE* f = std::fopen(own.c_str(), "rb")) {
    std::fclose(f);
    return own;
  }
  return SYSTEM_FONT;
}

// Widths are cached on first use, even though the method is const.
float FontMetrics::Advance(uint32_t codepoint) const {
  if (!font_) return 0.0f;
  auto it = advances_.find(codepoint);
  if (it != advances_.end()) return it->second;
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&font_->info, int(codepoint), &advance, &bearing);
  return advances_[codepoint] = float(advance) * em_;
}

float FontMetrics::Kerning(uint32_t left, uint32_t right) const {
  if (!font_) return 0.0f;
  return float(stbtt_GetCodepointKernAdvance(&font_->info, int(left), int(right))) * em_;
}

float FontMetrics::Width(const std::vector<uint32_t>& line) const {
  float w = 0.0f;
  for (size_t i = 0; i < line.size(); ++i) {
    w += Advance(line[i]);
    if (i + 1 < line.size()) w += Kerning(line[i], line[i + 1]);
  }
  return w;
}

int FontMetrics::GlyphIndex(uint32_t codepoint) const {
  return font_ ? stbtt_FindGlyphIndex(&font_->info, int(codepoint)) : 0;
}

bool FontMetrics::GlyphBox(int glyph, int& x0, int& y0, int& x1, int& y1) const {
  // Glyph 0 is the font's missing-character glyph. Glyphs without an outline, such as a space,
  // also give false.
  return font_ && glyph && stbtt_GetGlyphBox(&font_->info, glyph, &x0, &y0, &x1, &y1) && x1 > x0 && y1 > y0;
}

std::vector<uint8_t> FontMetrics::GlyphDistanceField(int glyph, float pixelsPerUnit, int padding, uint8_t onEdge,
                                                     float perPixel, int& width, int& height, int& xOffset,
                                                     int& yOffset) const {
  width = height = xOffset = yOffset = 0;
  if (!font_) return {};
  unsigned char* sdf = stbtt_GetGlyphSDF(&font_->info, pixelsPerUnit, glyph, padding, onEdge, perPixel, &width,
                                         &height, &xOffset, &yOffset);
  if (!sdf) return {};
  // The field is copied so that stb's own buffer can be released here and the caller owns a plain
  // vector.
  std::vector<uint8_t> out(sdf, sdf + size_t(width) * size_t(height));
  stbtt_FreeSDF(sdf, nullptr);
  return out;
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t cp = c;
    if (c >= 0x80) {
      // The lead byte's high bits tell how many bytes follow, and its low bits start the value. E2
      // 82 AC starts with 2, becomes 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, the euro sign.
      if ((c >> 5) == 6) {
        extra = 1;
        cp = c & 0x1F;
      } else if ((c >> 4) == 14) {
        extra = 2;
        cp = c & 0x0F;
      } else if ((c >> 3) == 30) {
        extra = 3;
        cp = c & 0x07;
      } else {
        out.push_back(0xFFFD);
        ++i;
        continue;
      }
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      size_t j = i + size_t(k);
      if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so a valid character right after a broken sequence is still
      // read. A cut-off E2 82 at the end gives two replacement characters.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

namespace {

using Line = std::vector<uint32_t>;

// Breaks at spaces so that every line is at most width ems wide where the words allow; a word
// wider than that keeps a line of its own.
void BreakBetweenWords(const FontMetrics& font, const Line& line, float width, std::vector<Line>& out) {
  Line current, word;
  auto flush = [&] {
    // Leading and repeated spaces make empty words and vanish; words are rejoined with a single
    // space.
    if (word.empty()) return;
    Line joined = current;
    if (!joined.empty()) joined.push_back(' ');
    joined.insert(joined.end(), word.begin(), word.end());
    // Without the check on current, a first word that is too wide would put an empty line before
    // itself.
    if (!current.empty() && font.Width(joined) > width) {
      out.push_back(current);
      current = word;
    } else {
      current = std::move(joined);
    }
    word.clear();
  };
  for (uint32_t cp : line) {
    if (cp == ' ')
      flush();
    else
      word.push_back(cp);
  }
  flush();
  // Pushed even when empty, so a blank line in the text keeps its height.
  out.push_back(current);
}

}  // namespace

TextLines LayOutText(const FontMetrics& font, const Text& text, const Vec2& box) {
  // Starting with one line means even empty text has a line, and the line count minus one below
  // cannot wrap around.
  std::vector<Line> own(1);
  for (uint32_t cp : DecodeUtf8(text.text)) {
    if (cp == '\n')
      own.emplace_back();
    else if (cp != '\r')
      own.back().push_back(cp);
  }
  const float lineHeight = font.ascent() - font.descent() + font.lineGap();
  // A font size already below the minimum is its own floor: 30 with a minimum of 40 stays 30 and
  // is never enlarged.
  const float smallest = std::min(text.minFontSize, text.fontSize);
  TextLines out;
  out.fontSize = text.fontSize;
  for (;;) {
    out.lines.clear();
    // The box is converted to ems to match the font's widths: 400 units at size 40 allow 10 ems.
    if (text.wrap && box.x > 0.0f)
      for (const Line& l : own) BreakBetweenWords(font, l, box.x / out.fontSize, out.lines);
    else
      out.lines = own;
    float widest = 0.0f;
    for (const Line& l : out.lines) widest = std::max(widest, font.Width(l));
    // The line gap counts only between lines, not after the last.
    const float tall = lineHeight * float(out.lines.size() - 1) + (font.ascent() - font.descent());
    out.size = Vec2(widest, tall) * out.fontSize;
    // A hair of slack, so a text that fits exactly is not shrunk by rounding.
    const float slack = 1e-3f * out.fontSize;
    // A box side of zero or less sets no limit on that axis.
    out.fits = (box.x <= 0.0f || out.size.x <= box.x + slack) && (box.y <= 0.0f || out.size.y <= box.y + slack);
    if (out.fits || out.fontSize <= smallest) return out;
    // Breaks stay where they are as the text shrinks: it scales straight to the size that fits.
    // Between words they may move, so that takes small steps.
    float next = out.fontSize * 0.96f;
    if (!text.wrap) {
      float byWidth = box.x > 0.0f && widest > 0.0f ? box.x / widest : out.fontSize;
      float byHeight = box.y > 0.0f ? box.y / tall : out.fontSize;
      next = std::min({byWidth, byHeight, out.fontSize});
    }
    // Clamping to the floor also ends the loop: the next pass returns at that size, with fits
    // false if the text is still too large.
    out.fontSize = std::max(next, smallest);
  }
}
