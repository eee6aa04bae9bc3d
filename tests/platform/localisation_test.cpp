// Texts by key: the language chosen (asked for, or the system's first that has a table), the
// English fallback, broken tables, the shipped tables and the glyphs their fonts must hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/ui/TextLayout.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder with a full English table and a German one that has only "a", so asking
// for "b" in German exercises the fallback. Tests overwrite or add tables before they build a
// JsonLocalisation.
class JsonLocalisationTest : public ::testing::Test {
 protected:
  JsonLocalisationTest() {
    char pattern[] = "/tmp/squish-locale-XXXXXX";
    folder = mkdtemp(pattern);
    // In the raw string \n stays two characters, an escape for the JSON reader to turn into a real
    // line break.
    Write("en.json", R"({"a": "A en", "b": "B en", "line": "one\ntwo"})");
    Write("de.json", R"({"a": "A de"})");
    log.SetStderr(false);
    log.SetCapture(true);
  }
  ~JsonLocalisationTest() override { fs::remove_all(folder); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next line runs. An existing table is replaced whole.
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }

  std::string folder;
  Log log;
};

TEST_F(JsonLocalisationTest, ChosenLanguageThenEnglishThenTheKey) {
  JsonLocalisation texts(folder, "de", log);
  EXPECT_EQ(texts.language(), "de");
  EXPECT_EQ(texts.Get("a"), "A de");
  EXPECT_EQ(texts.Get("b"), "B en");
  EXPECT_EQ(texts.Get("line"), "one\ntwo");
  EXPECT_TRUE(log.captured().empty());

  EXPECT_EQ(texts.Get("missing.key"), "missing.key");
  EXPECT_EQ(texts.Get("missing.key"), "missing.key");
  EXPECT_EQ(texts.Get("other.key"), "other.key");
  // Three calls, two different keys, two lines. ASSERT and not EXPECT, because the next check
  // indexes the list.
  ASSERT_EQ(log.captured().size(), 2u) << "one line per missing key, not per call";
  EXPECT_NE(log.captured()[0].find("\"missing.key\""), std::string::npos) << log.captured()[0];
}

TEST_F(JsonLocalisationTest, LocaleNamesAreAccepted) {
  JsonLocalisation texts(folder, "de_DE.UTF-8", log);
  EXPECT_EQ(texts.language(), "de");
  EXPECT_EQ(texts.Get("a"), "A de");
}

TEST_F(JsonLocalisationTest, LanguageWithoutTableFallsBackToTheSystemsThenEnglish) {
  // Neither the language asked for nor the system's "sv" has a table, so English is left. The one
  // line is about "fr" only.
  JsonLocalisation texts(folder, "fr", log, {"sv"});
  EXPECT_EQ(texts.language(), "en");
  EXPECT_EQ(texts.Get("a"), "A en");
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find("\"fr\""), std::string::npos) << log.captured()[0];
  EXPECT_NE(log.captured()[0].find("(de, en)"), std::string::npos) << "the tables there are: " << log.captured()[0];

  // A page's ?lang= that names nothing the game has leaves the browser's choice standing.
  log.ClearCaptured();
  // "de-AT" has no table of its own and is served by "de"; "sv" before it is passed over.
  JsonLocalisation system(folder, "fr", log, {"sv", "de-AT"});
  EXPECT_EQ(system.language(), "de");
  EXPECT_EQ(log.captured().size(), 1u);
}

TEST_F(JsonLocalisationTest, BrokenTableNamesFileAndPlaceAndFallsBack) {
  struct Case {
    const char* name;
    const char* text;
    std::string place;  // what follows "<file>: "
  };
  // The first text lacks a colon on its third line. The columns are left open because they depend
  // on where the parser notices the error.
  const Case cases[] = {
      {"syntax error", "{\n  \"a\": \"A de\",\n  \"b\" \"B de\"\n}", "line 3, column "},
      {"truncated", "{\"a\": \"A de\"", "line 1, column "},
      {"value not a string", R"({"a": "A de", "b": 3})", "b: expected a string, found a number"},
      {"nested object", R"({"a": {"x": "y"}})", "a: expected a string, found an object"},
      {"top level array", R"(["a"])", "(top level): expected an object, found an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("de.json", c.text);
    log.ClearCaptured();
    JsonLocalisation texts(folder, "de", log);
    EXPECT_EQ(texts.language(), "en");
    // The third case holds a perfectly good "a" beside the bad "b", and still the English "a" is
    // expected: a table counts as a whole or not at all.
    EXPECT_EQ(texts.Get("a"), "A en") << "nothing of a broken table is used";
    ASSERT_EQ(log.captured().size(), 1u);
    std::string expected = folder + "/de.json: " + c.place;
    EXPECT_NE(log.captured()[0].find(expected), std::string::npos) << log.captured()[0];
  }
}

TEST_F(JsonLocalisationTest, MissingEnglishTableYieldsKeys) {
  fs::remove(folder + "/en.json");
  JsonLocalisation texts(folder, "en", log);
  EXPECT_EQ(texts.Get("a"), "a");
  // At least one, since the unknown key may add a line of its own; the missing file has to come
  // first.
  ASSERT_GE(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find(folder + "/en.json"), std::string::npos) << log.captured()[0];
}

TEST(LocaleNameTest, LanguageOfLocale) {
  // The language is the part before the first separator, in lower case. "C" and "POSIX" name no
  // language and give an empty text, as does a name with path characters: "de/../x" is turned down
  // and not cut to "de".
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de"}, {"en_US", "en"}, {"pt-BR", "pt"}, {"fr@euro", "fr"}, {"DE", "de"},
      {"fil_PH", "fil"},     {"C", ""},       {"C.UTF-8", ""}, {"POSIX", ""},     {"", ""},
      {"../../etc/x", ""},   {"de/../x", ""},
  };
  for (auto [locale, language] : cases) EXPECT_EQ(JsonLocalisation::LanguageOfLocale(locale), language) << locale;
}

// Sets the locale variables for one case and puts the old values back afterwards.
class LocaleEnvironment {
 public:
  // Saves the variables on construction, so it has to be created before the first Set of a test.
  LocaleEnvironment() {
    for (const char* name : NAMES) {
      const char* v = std::getenv(name);
      // The value is copied, since a later setenv may invalidate the pointer getenv gave. An empty
      // optional keeps "not set" apart from "set to nothing".
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~LocaleEnvironment() {
    // saved_ was filled in the order of NAMES, so the same index pairs a name with its old value.
    for (size_t i = 0; i < NAMES.size(); ++i) Set(NAMES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  // A null value removes the variable, which the tests need as a state distinct from an empty one.
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr std::array<const char*, 3> NAMES = {"LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST(LocaleNameTest, SystemLanguageFromEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  // The variables are asked in the order LC_ALL, LC_MESSAGES, LANG, and the first that is not
  // empty decides. In the "C" case that ends the search: the result is English although LANG asks
  // for German.
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"},
      {"", "", "de_DE.UTF-8", "de"},  // empty variables do not count
      {"fr_FR", "en_GB", "de_DE", "fr"},
      {nullptr, "de_AT", "en_US", "de"},
      {"C", nullptr, "de_DE", "en"},  // LC_ALL=C means the plain default
      {nullptr, nullptr, nullptr, "en"},
  };
  LocaleEnvironment restore;
  for (const auto& c : cases) {
    LocaleEnvironment::Set("LC_ALL", c.lcAll);
    LocaleEnvironment::Set("LC_MESSAGES", c.lcMessages);
    LocaleEnvironment::Set("LANG", c.lang);
    EXPECT_EQ(JsonLocalisation::SystemLanguage(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The shipped tables' names, as the folder lists them.
const std::vector<std::string> kShipped = {"de", "en", "es", "fr", "id", "it", "ja",
                                           "ko", "nl", "pl", "pt-BR", "ru", "tr", "zh-Hans"};

TEST(LanguageMatchTest, TagsAndLocaleNamesFindTheTableThatServesThem) {
  // An empty result says that no table serves the request; falling back to English is a later
  // step. Script outranks region: "zh-Hant-CN" finds nothing, although "zh-CN" alone gets the
  // simplified table.
  const std::pair<const char*, const char*> cases[] = {
      {"ja", "ja"}, {"ja-JP", "ja"}, {"ko_KR.UTF-8", "ko"}, {"DE", "de"}, {"de-CH", "de"}, {"en-GB", "en"},
      // Portuguese is the Brazilian table, whichever Portuguese is asked for.
      {"pt-BR", "pt-BR"}, {"pt_BR.UTF-8", "pt-BR"}, {"pt", "pt-BR"}, {"pt-PT", "pt-BR"},
      // Chinese in simplified characters, named by script, by region or not at all.
      {"zh", "zh-Hans"}, {"zh-CN", "zh-Hans"}, {"zh-Hans", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"zh-Hans-CN", "zh-Hans"},
      // Traditional characters are another table, which the game does not have.
      {"zh-TW", ""}, {"zh-HK", ""}, {"zh-Hant", ""}, {"zh-Hant-CN", ""},
      {"in", "id"},  // Indonesian by its withdrawn code, as older systems still name it
      {"id-ID", "id"}, {"tr_TR.UTF-8@euro", "tr"},
      {"sv", ""}, {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""}, {"../ja", ""}, {"ja/..", ""}, {"j", ""},
  };
  for (auto [wanted, table] : cases) EXPECT_EQ(JsonLocalisation::Match(wanted, kShipped), table) << wanted;
}

TEST(LanguageMatchTest, TheRegionAskedForWinsThenTheLanguagesPlainTable) {
  // Unlike the shipped set, this one has a plain table beside two regional ones, so the order of
  // preference shows: "pt-AO" has no table of its own and takes "pt", not a neighbour's.
  const std::vector<std::string> tables = {"en", "pt", "pt-BR", "pt-PT"};
  const std::pair<const char*, const char*> cases[] = {
      {"pt-BR", "pt-BR"}, {"pt_PT", "pt-PT"}, {"pt-AO", "pt"}, {"pt", "pt"}};
  for (auto [wanted, table] : cases) EXPECT_EQ(JsonLocalisation::Match(wanted, tables), table) << wanted;
  // The list's order decides here, and pt-PT is put first to show it.
  EXPECT_EQ(JsonLocalisation::Match("pt", {"pt-PT", "pt-BR"}), "pt-PT") << "without a plain table, the first";
}

TEST_F(JsonLocalisationTest, TheFirstSystemLanguageWithATableIsTaken) {
  Write("pt-BR.json", R"({"a": "A pt"})");
  Write("zh-Hans.json", R"({"a": "A zh"})");
  struct Case {
    const char* asked;
    std::vector<std::string> system;
    const char* chosen;
  };
  // In the first case "zh-TW" finds no table, then "pt-PT" is served by pt-BR, so "de" is not
  // reached although its table would fit exactly: the order of the system's list counts for more
  // than closeness.
  const Case cases[] = {
      {"", {"zh-TW", "pt-PT", "de"}, "pt-BR"},
      {"", {"sv-SE", "zh-CN"}, "zh-Hans"},
      {"", {"sv", "nb"}, "en"},
      {"de", {"pt-BR"}, "de"},        // asked for beats the system's
      {"sv", {"pt-BR"}, "pt-BR"},     // asked for and not there: the system's
      {"zh", {}, "zh-Hans"},
  };
  for (const Case& c : cases) {
    std::string system;
    for (const std::string& s : c.system) system += s + " ";
    // The static choice and the constructed object must agree, as both answer the same question.
    EXPECT_EQ(JsonLocalisation::Choose(folder, c.asked, c.system), c.chosen) << c.asked << " / " << system;
    EXPECT_EQ(JsonLocalisation(folder, c.asked, log, c.system).language(), c.chosen) << c.asked << " / " << system;
  }
  // Names without the extension, in sorted order, whatever order the tables were written in.
  EXPECT_EQ(JsonLocalisation::Languages(folder), (std::vector<std::string>{"de", "en", "pt-BR", "zh-Hans"}));
}

TEST_F(JsonLocalisationTest, EmptyLanguageMeansTheSystemOne) {
  // Declared first, so the variables are put back however the test ends.
  LocaleEnvironment restore;
  LocaleEnvironment::Set("LC_ALL", nullptr);
  LocaleEnvironment::Set("LC_MESSAGES", nullptr);
  LocaleEnvironment::Set("LANG", "de_CH.UTF-8");
  JsonLocalisation german(folder, "", log);
  EXPECT_EQ(german.language(), "de");
  LocaleEnvironment::Set("LANG", "ja_JP.UTF-8");
  JsonLocalisation japanese(folder, "", log);
  EXPECT_EQ(japanese.language(), "en");
  EXPECT_TRUE(log.captured().empty()) << "a system language without a table is not worth a line";
  // The environment's, in its usual order, when no list of the system's is given.
  Write("pt-BR.json", R"({"a": "A pt"})");
  // LANG still says Japanese, but LC_MESSAGES is asked before it.
  LocaleEnvironment::Set("LC_MESSAGES", "pt_BR.UTF-8");
  EXPECT_EQ(JsonLocalisation(folder, "", log).language(), "pt-BR");
  // LC_MESSAGES still names Portuguese, which has a table by now; LC_ALL outranks it, and "C"
  // means English.
  LocaleEnvironment::Set("LC_ALL", "C.UTF-8");
  EXPECT_EQ(JsonLocalisation(folder, "", log).language(), "en");
}

// Each row lists keys whose texts must be equal within every language. The first key of a row is
// the one the others are compared with.
const std::vector<std::vector<std::string>> kSameWord = {
    {"default.gem_rush", "gem_rush_complete.gem_rush"},
    {"level_complete.watch_ad", "revive.watch_ad", "gem_rush_complete.watch_ad", "shop.watch_ad"},
    {"level_complete.claim", "gem_rush_complete.claim"},
    {"level_complete.next", "gem_rush_complete.next"},
    {"start.settings", "settings.settings"},
};

// Every key the screens and the shop ask for, in English; every shipped language has the same keys.
TEST(ShippedLocaleTest, TablesCoverEveryKeyTheGameUses) {
  const std::vector<std::string> keys = {
      "default.close",          "default.gem_rush",         "default.level",
      "start.settings",         "start.customization",      "start.slide",
      "start.up&down",          "game.turbo",               "level_complete.header",
      "level_complete.watch_ad", "level_complete.claim",    "level_complete.next",
      "revive.continue_button", "revive.continue_header",   "revive.watch_ad",
      "level_failed.header",    "level_failed.restart",     "gem_rush_complete.gem_rush",
      "gem_rush_complete.complete", "gem_rush_complete.watch_ad", "gem_rush_complete.collected",
      "gem_rush_complete.claim", "gem_rush_complete.next",  "settings.settings",
      "settings.haptic",        "settings.sound",           "settings.music",
      "settings.remove_ads",    "shop.watch_ad",            "shop.random",
      "shop.unlock",            "shop.customize",
  };
  std::string folder = std::string(SQUISH_RUN_ASSETS) + "/locale";
  // A table added to the assets has to be added to kShipped as well, in its sorted place, or this
  // stops the test.
  ASSERT_EQ(JsonLocalisation::Languages(folder), kShipped);
  JsonLocalisation::Table english;
  std::string error;
  ASSERT_TRUE(JsonLocalisation::LoadTable(folder + "/en.json", english, error)) << error;
  for (const auto& key : keys) EXPECT_TRUE(english.count(key)) << key;
  Log log;
  log.SetCapture(true);
  log.SetStderr(false);
  for (const std::string& language : kShipped) {
    SCOPED_TRACE(language);
    JsonLocalisation::Table table;
    ASSERT_TRUE(JsonLocalisation::LoadTable(folder + "/" + language + ".json", table, error)) << error;
    // The two loops check both directions: no key beyond the English ones here, none missing in
    // the next.
    for (const auto& [key, text] : table) {
      EXPECT_TRUE(english.count(key)) << key << " is not a key of the English table";
      EXPECT_FALSE(text.empty()) << key;
      // The emptiness test comes first because front() and back() must not be called on an empty
      // text.
      EXPECT_TRUE(!text.empty() && text.front() != ' ' && text.back() != ' ') << key << ": a space at an end";
    }
    for (const auto& [key, text] : english) EXPECT_TRUE(table.count(key)) << key << " is missing";
    // One word per concept wherever it shows: the level caption and the result screens, the
    // adverts' buttons, the settings button and screen.
    for (const auto& same : kSameWord)
      for (const std::string& key : same) EXPECT_EQ(table[key], table[same.front()]) << key;
    JsonLocalisation texts(folder, language, log);
    EXPECT_EQ(texts.language(), language);
    // Catches a table that was copied from the English one and not translated.
    if (language != "en") {
      EXPECT_NE(texts.Get("settings.music"), english.at("settings.music"));
    }
  }
  EXPECT_TRUE(log.captured().empty());
}

// Each table's characters are in the fonts its language is drawn in (the cut CJK fonts hold
// exactly their table's), and a character none has is named once with its key.
TEST(ShippedLocaleTest, EveryCharacterOfEveryTableHasAGlyph) {
  const std::string folder = std::string(SQUISH_RUN_ASSETS) + "/locale";
  for (const std::string& language : JsonLocalisation::Languages(folder)) {
    SCOPED_TRACE(language);
    // A new FontMetrics for each language, so glyphs from another language's fonts cannot hide a
    // gap.
    FontMetrics fonts;
    std::string error;
    ASSERT_TRUE(fonts.Load(FontMetrics::PathsFor(SQUISH_RUN_ASSETS, language), error)) << error;
    JsonLocalisation::Table table;
    ASSERT_TRUE(JsonLocalisation::LoadTable(folder + "/" + language + ".json", table, error)) << error;
    for (const auto& m : JsonLocalisation::MissingGlyphs(table, fonts))
      ADD_FAILURE() << "U+" << std::hex << m.codepoint << " of " << m.key;
  }
}

TEST_F(JsonLocalisationTest, AMissingGlyphIsLoggedOnceWithItsLanguageAndKey) {
  // Five characters are missing: one in "a", three more in "b", where the first repeats the one
  // from "a", and one in "d". The line break in "d" needs no glyph, and the Ä is in the Latin
  // font.
  Write("de.json", R"({"a": "A ジ", "b": "ジャンプ", "c": "plain", "d": "Ä\n한"})");
  FontMetrics latin;
  std::string error;
  ASSERT_TRUE(latin.Load(FontMetrics::PathFor(SQUISH_RUN_ASSETS), error)) << error;
  JsonLocalisation texts(folder, "de", log);
  ASSERT_EQ(texts.language(), "de");
  // Drops whatever loading the tables logged, so the report's lines can be counted and indexed
  // from 0.
  log.ClearCaptured();
  EXPECT_EQ(texts.ReportMissingGlyphs(latin), 5u);  // the repeated ジ counts once
  // The order is that of first appearance: key by key, and within a text from left to right.
  const std::vector<std::string> expected = {
      "missing glyph U+30B8 in de for a", "missing glyph U+30E3 in de for b", "missing glyph U+30F3 in de for b",
      "missing glyph U+30D7 in de for b", "missing glyph U+D55C in de for d"};
  ASSERT_EQ(log.captured().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(log.captured()[i].find(expected[i]), std::string::npos) << log.captured()[i];
}

}  // namespace
