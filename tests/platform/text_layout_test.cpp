// The fonts a language is drawn in and how a label's lines break: Japanese and Chinese between
// characters (never before closing punctuation, never after an opening bracket), the rest and
// Korean between words.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_truetype.h>

#include "platform/services/JsonLocalisation.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"

namespace {

std::string Encode(const std::vector<uint32_t>& line) {
  std::string out;
  for (uint32_t c : line) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

const FontMetrics& Fonts(const std::string& language) {
  static std::map<std::string, std::unique_ptr<FontMetrics>> fonts;
  auto& font = fonts[language];
  if (!font) {
    font = std::make_unique<FontMetrics>();
    std::string error;
    EXPECT_TRUE(font->Load(FontMetrics::PathsFor(SQUISH_RUN_ASSETS, language), error)) << error;
  }
  return *font;
}

TEST(FontsTest, ALanguageWhoseScriptTheLatinFontLacksAddsItsOwnAfterIt) {
  EXPECT_EQ(FontMetrics::PathsFor(SQUISH_RUN_ASSETS, "de").size(), 1u);
  EXPECT_EQ(FontMetrics::PathsFor(SQUISH_RUN_ASSETS, "../ja").size(), 1u) << "no path of a file in a language's name";
  for (const char* language : {"ja", "ko", "zh-Hans"}) {
    SCOPED_TRACE(language);
    const std::vector<std::string> paths = FontMetrics::PathsFor(SQUISH_RUN_ASSETS, language);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], FontMetrics::PathFor(SQUISH_RUN_ASSETS));
    EXPECT_NE(paths[1].find(std::string("/fonts/") + language + ".ttf"), std::string::npos) << paths[1];
  }
  const FontMetrics& ja = Fonts("ja");
  ASSERT_EQ(ja.faceCount(), 2u);
  // Latin letters and digits look the same in every language; kana come from the second font.
  EXPECT_EQ(ja.Find('B').face, 0);
  EXPECT_EQ(ja.Find('3').face, 0);
  EXPECT_EQ(ja.Find(U'ジ').face, 1);
  EXPECT_NE(ja.Find(U'ジ').index, 0);
  EXPECT_FALSE(ja.Has(U'한')) << "the Japanese font is cut to the Japanese table";
  // Each font's units are its own (1000 an em against DejaVu's 2048): a kana is an em wide.
  EXPECT_NEAR(ja.Advance(U'ジ'), 1.0f, 1e-3f);
  EXPECT_NEAR(ja.Width(DecodeUtf8("レベル")), 3.0f, 1e-3f);
  EXPECT_NEAR(ja.Advance('B'), Fonts("de").Advance('B'), 1e-6f);
  EXPECT_EQ(ja.ascent(), Fonts("de").ascent()) << "the lines' height is the first font's";
}

// The distance fields the atlas bakes are read inside where the outline is: the texels on the
// inside of the edge cover what the rasteriser fills, for every character of the cut fonts.
TEST(FontsTest, TheCutFontsBakeDistanceFieldsThatMatchTheirOutlines) {
  for (const char* language : {"ja", "ko", "zh-Hans"}) {
    SCOPED_TRACE(language);
    const FontMetrics& fonts = Fonts(language);
    JsonLocalisation::Table table;
    std::string error;
    ASSERT_TRUE(JsonLocalisation::LoadTable(std::string(SQUISH_RUN_ASSETS) + "/locale/" + language + ".json", table,
                                            error))
        << error;
    const std::string path = FontMetrics::PathsFor(SQUISH_RUN_ASSETS, language)[1];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<unsigned char> data(1 << 22);
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, data.data(), 0));
    const float em = 48.0f;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, em);
    int checked = 0;
    for (const auto& [key, text] : table)
      for (uint32_t c : DecodeUtf8(text)) {
        const FontMetrics::GlyphId id = fonts.Find(c);
        if (id.face != 1 || c < 0x2000) continue;
        int w = 0, h = 0, x = 0, y = 0;
        const std::vector<uint8_t> field = fonts.GlyphDistanceField(id, em, 0, 128, 20.0f, w, h, x, y);
        int bw = 0, bh = 0, bx = 0, by = 0;
        unsigned char* bitmap = stbtt_GetGlyphBitmap(&info, scale, scale, id.index, &bw, &bh, &bx, &by);
        int inside = 0, filled = 0;
        for (uint8_t v : field) inside += v >= 128;
        for (int i = 0; i < bw * bh; ++i) filled += bitmap[i] >= 128;
        stbtt_FreeBitmap(bitmap, nullptr);
        EXPECT_NEAR(inside, filled, 0.1 * filled + 8) << key << " U+" << std::hex << c;
        ++checked;
      }
    EXPECT_GT(checked, 50);
  }
}

struct BreakCase {
  const char* language;
  const char* text;
  float ems;  // the box's width
  std::vector<std::string> lines;
};

TEST(LineBreakTest, JapaneseAndChineseBreakBetweenCharactersTheRestBetweenWords) {
  const BreakCase cases[] = {
      // Small kana and the long-vowel mark stay with the character before them.
      {"ja", "ジェムラッシュクリア", 4.5f, {"ジェム", "ラッシュ", "クリア"}},
      {"ja", "コンティニュー", 3.5f, {"コン", "ティ", "ニュー"}},
      // No line starts with closing punctuation...
      {"ja", "広告を見る。", 5.5f, {"広告を見", "る。"}},
      {"ja", "コンティニュー？", 7.5f, {"コンティ", "ニュー？"}},
      {"zh-Hans", "这里会播放一段广告。", 4.5f, {"这里会播", "放一段广", "告。"}},
      {"zh-Hans", "过关！完成！", 3.5f, {"过关！", "完成！"}},
      // ...and none ends with an opening bracket.
      {"ja", "(解放)する", 2.5f, {"(解", "放)す", "る"}},
      // Latin words and digits stay whole within such a text.
      {"ja", "レベル 32", 3.5f, {"レベル", "32"}},
      {"ja", "BGMオン", 2.0f, {"BGM", "オン"}},
      // Korean is written with spaces and breaks at them only.
      {"ko", "잠금 해제", 2.5f, {"잠금", "해제"}},
      {"ko", "스와이프", 2.0f, {"스와이프"}},
      {"de", "WERBUNG ANSEHEN", 5.0f, {"WERBUNG", "ANSEHEN"}},
      {"de", "FREISCHALTEN", 2.0f, {"FREISCHALTEN"}},
      // What fits stays on one line.
      {"ja", "広告を見る", 5.5f, {"広告を見る"}},
  };
  for (const BreakCase& c : cases) {
    Text label(c.text, 40.0f);
    label.minFontSize = 40.0f;  // no shrinking: the breaks alone
    label.wrap = true;
    const TextLines laid = LayOutText(Fonts(c.language), label, {c.ems * 40.0f, 1000.0f});
    std::vector<std::string> lines;
    for (const auto& line : laid.lines) lines.push_back(Encode(line));
    EXPECT_EQ(lines, c.lines) << c.language << " \"" << c.text << "\" in " << c.ems << " em";
  }
  // A label that does not allow breaking keeps its own lines and shrinks.
  Text whole("広告を見る。", 40.0f);
  whole.minFontSize = 10.0f;
  const TextLines laid = LayOutText(Fonts("ja"), whole, {3.0f * 40.0f, 1000.0f});
  EXPECT_EQ(laid.lines.size(), 1u);
  EXPECT_TRUE(laid.fits);
  EXPECT_LT(laid.fontSize, 40.0f * 3.0f / 6.0f + 0.01f);
}

}  // namespace
