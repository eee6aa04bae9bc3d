#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "platform/ui/Text.h"

struct FontMetrics::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info;
  float em = 1.0f;  // ems per font unit
};

namespace {

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out.resize(size_t(std::max(length, 0L)));
  size_t got = length > 0 ? std::fread(out.data(), 1, out.size(), f) : 0;
  std::fclose(f);
  return got == out.size();
}

bool Exists(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// A font of the content folder, else of the build.
std::string FontFile(const std::string& contentDir, const std::string& name) {
  std::string own = contentDir + "/" + FontMetrics::FONT_FOLDER + "/" + name;
  if (Exists(own)) return own;
#ifdef SQUISH_RUN_FONTS
  std::string built = std::string(SQUISH_RUN_FONTS) + "/" + name;
  if (Exists(built)) return built;
#endif
  return "";
}

}  // namespace

FontMetrics::FontMetrics() = default;
FontMetrics::~FontMetrics() = default;

bool FontMetrics::Load(const std::string& path, std::string& error) {
  return Load(std::vector<std::string>{path}, error);
}

bool FontMetrics::Load(const std::vector<std::string>& paths, std::string& error) {
  std::vector<std::unique_ptr<Face>> faces;
  for (const std::string& path : paths) {
    auto face = std::make_unique<Face>();
    if (!ReadFile(path, face->data)) {
      error = path + ": cannot open the font";
      return false;
    }
    const int offset = face->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
      error = path + ": not a TrueType or OpenType font";
      return false;
    }
    face->em = stbtt_ScaleForMappingEmToPixels(&face->info, 1.0f);
    faces.push_back(std::move(face));
  }
  if (faces.empty()) {
    error = "no font given";
    return false;
  }
  faces_ = std::move(faces);
  const Face& first = *faces_.front();
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&first.info, &ascent, &descent, &gap);
  ascent_ = float(ascent) * first.em;
  descent_ = float(descent) * first.em;
  lineGap_ = float(gap) * first.em;
  advances_.clear();
  found_.clear();
  return true;
}

std::string FontMetrics::PathFor(const std::string& contentDir) {
  std::string own = FontFile(contentDir, LATIN_FONT);
  return own.empty() ? SYSTEM_FONT : own;
}

std::vector<std::string> FontMetrics::PathsFor(const std::string& contentDir, const std::string& language) {
  std::vector<std::string> paths = {PathFor(contentDir)};
  // Only a plain table name makes a file name: nothing of a path gets in.
  bool plain = !language.empty();
  for (char c : language) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  if (!plain) return paths;
  std::string own = FontFile(contentDir, language + ".ttf");
  if (!own.empty()) paths.push_back(own);
  return paths;
}

FontMetrics::GlyphId FontMetrics::Find(uint32_t codepoint) const {
  auto it = found_.find(codepoint);
  if (it != found_.end()) return it->second;
  GlyphId id;
  for (size_t i = 0; i < faces_.size(); ++i) {
    int index = stbtt_FindGlyphIndex(&faces_[i]->info, int(codepoint));
    if (index != 0) {
      id = {int(i), index};
      break;
    }
  }
  return found_[codepoint] = id;
}

float FontMetrics::Advance(uint32_t codepoint) const {
  if (faces_.empty()) return 0.0f;
  auto it = advances_.find(codepoint);
  if (it != advances_.end()) return it->second;
  // A character no font has takes the first font's stand-in's width.
  const GlyphId id = Find(codepoint);
  const Face& face = *faces_[size_t(id.face)];
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&face.info, id.index, &advance, &bearing);
  return advances_[codepoint] = float(advance) * face.em;
}

float FontMetrics::Kerning(uint32_t left, uint32_t right) const {
  if (faces_.empty()) return 0.0f;
  const GlyphId a = Find(left), b = Find(right);
  // Kerning pairs live within one font.
  if (a.face != b.face || a.index == 0 || b.index == 0) return 0.0f;
  const Face& face = *faces_[size_t(a.face)];
  return float(stbtt_GetGlyphKernAdvance(&face.info, a.index, b.index)) * face.em;
}

float FontMetrics::Width(const std::vector<uint32_t>& line) const {
  float w = 0.0f;
  for (size_t i = 0; i < line.size(); ++i) {
    w += Advance(line[i]);
    if (i + 1 < line.size()) w += Kerning(line[i], line[i + 1]);
  }
  return w;
}

bool FontMetrics::GlyphBox(GlyphId glyph, int& x0, int& y0, int& x1, int& y1) const {
  if (glyph.index == 0 || glyph.face < 0 || size_t(glyph.face) >= faces_.size()) return false;
  return stbtt_GetGlyphBox(&faces_[size_t(glyph.face)]->info, glyph.index, &x0, &y0, &x1, &y1) && x1 > x0 && y1 > y0;
}

std::vector<uint8_t> FontMetrics::GlyphDistanceField(GlyphId glyph, float pixelsPerEm, int padding, uint8_t onEdge,
                                                     float perPixel, int& width, int& height, int& xOffset,
                                                     int& yOffset) const {
  const float em = glyph.face >= 0 && size_t(glyph.face) < faces_.size() ? faces_[size_t(glyph.face)]->em : 0.0f;
  return GlyphDistanceFieldPerUnit(glyph, pixelsPerEm * em, padding, onEdge, perPixel, width, height, xOffset, yOffset);
}

std::vector<uint8_t> FontMetrics::GlyphDistanceFieldPerUnit(GlyphId glyph, float pixelsPerUnit, int padding,
                                                            uint8_t onEdge, float perPixel, int& width, int& height,
                                                            int& xOffset, int& yOffset) const {
  width = height = xOffset = yOffset = 0;
  if (glyph.face < 0 || size_t(glyph.face) >= faces_.size() || pixelsPerUnit <= 0.0f) return {};
  unsigned char* sdf = stbtt_GetGlyphSDF(&faces_[size_t(glyph.face)]->info, pixelsPerUnit, glyph.index, padding,
                                         onEdge, perPixel, &width, &height, &xOffset, &yOffset);
  if (!sdf) return {};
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

// Japanese and Chinese run their words together: a line may break between any two of these
// characters (kana, ideographs, their punctuation and full-width forms). Hangul is written with
// spaces and breaks at them.
bool BreaksBetweenCharacters(uint32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// What may not start a line: closing punctuation and brackets, the long-vowel mark, small kana.
bool NeverStartsALine(uint32_t c) {
  static constexpr char32_t kClosing[] = U"、。，．・：；？！ー」』）】〕〉》〗〙〟’”ゝゞ々…‥"
                                         U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                         U"！），．：；？］｝｣),.:;?!]}";
  for (char32_t k : kClosing)
    if (k && k == c) return true;
  return false;
}

// What may not end a line: opening brackets and quotes.
bool NeverEndsALine(uint32_t c) {
  static constexpr char32_t kOpening[] = U"「『（【〔〈《〖〘〝‘“（［｛｢([{";
  for (char32_t k : kOpening)
    if (k && k == c) return true;
  return false;
}

// A piece of a line that stays whole: a word, or one character of a text that breaks between
// characters (with what may not be parted from it).
struct Piece {
  Line text;
  bool spaceBefore = false;
};

std::vector<Piece> Pieces(const Line& line) {
  std::vector<Piece> pieces;
  bool space = false;
  for (uint32_t cp : line) {
    if (cp == ' ') {
      space = true;
      continue;
    }
    const bool opensPiece = pieces.empty() || space ||
                            ((BreaksBetweenCharacters(pieces.back().text.back()) || BreaksBetweenCharacters(cp)) &&
                             !NeverStartsALine(cp) && !NeverEndsALine(pieces.back().text.back()));
    if (opensPiece) pieces.push_back({{}, space});
    pieces.back().text.push_back(cp);
    space = false;
  }
  return pieces;
}

// Breaks where a line may break so that every line is at most width ems wide where the pieces
// allow; a piece wider than that keeps a line of its own.
void BreakLine(const FontMetrics& font, const Line& line, float width, std::vector<Line>& out) {
  Line current;
  for (const Piece& piece : Pieces(line)) {
    Line joined = current;
    if (!joined.empty() && piece.spaceBefore) joined.push_back(' ');
    joined.insert(joined.end(), piece.text.begin(), piece.text.end());
    if (!current.empty() && font.Width(joined) > width) {
      out.push_back(current);
      current = piece.text;
    } else {
      current = std::move(joined);
    }
  }
  out.push_back(current);
}

}  // namespace

TextLines LayOutText(const FontMetrics& font, const Text& text, const Vec2& box) {
  std::vector<Line> own(1);
  for (uint32_t cp : DecodeUtf8(text.text)) {
    if (cp == '\n')
      own.emplace_back();
    else if (cp != '\r')
      own.back().push_back(cp);
  }
  const float lineHeight = font.ascent() - font.descent() + font.lineGap();
  const float smallest = std::min(text.minFontSize, text.fontSize);
  TextLines out;
  out.fontSize = text.fontSize;
  for (;;) {
    out.lines.clear();
    if (text.wrap && box.x > 0.0f)
      for (const Line& l : own) BreakLine(font, l, box.x / out.fontSize, out.lines);
    else
      out.lines = own;
    float widest = 0.0f;
    for (const Line& l : out.lines) widest = std::max(widest, font.Width(l));
    const float tall = lineHeight * float(out.lines.size() - 1) + (font.ascent() - font.descent());
    out.size = Vec2(widest, tall) * out.fontSize;
    // A hair of slack, so a text that fits exactly is not shrunk by rounding.
    const float slack = 1e-3f * out.fontSize;
    out.fits = (box.x <= 0.0f || out.size.x <= box.x + slack) && (box.y <= 0.0f || out.size.y <= box.y + slack);
    if (out.fits || out.fontSize <= smallest) return out;
    // Breaks stay where they are as the text shrinks: it scales straight to the size that fits.
    // Where a line may break they may move, so that takes small steps.
    float next = out.fontSize * 0.96f;
    if (!text.wrap) {
      float byWidth = box.x > 0.0f && widest > 0.0f ? box.x / widest : out.fontSize;
      float byHeight = box.y > 0.0f ? box.y / tall : out.fontSize;
      next = std::min({byWidth, byHeight, out.fontSize});
    }
    out.fontSize = std::max(next, smallest);
  }
}
