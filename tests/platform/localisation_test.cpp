// Texts by key: the language chosen, the English fallback, broken tables, and the shipped tables.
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

namespace fs = std::filesystem;

namespace {

class JsonLocalisationTest : public ::testing::Test {
 protected:
  JsonLocalisationTest() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array;
    // a string literal would not do. The finished path is copied into folder, because the array
    // ends with the constructor.
    char pattern[] = "/tmp/squish-locale-XXXXXX";
    folder = mkdtemp(pattern);
    // In the raw string \n is two characters, a JSON escape. The parser turns it into the real
    // line break that Get("line") is compared with. The German table below holds just "a", so "b"
    // and "line" can be served from English alone.
    Write("en.json", R"({"a": "A en", "b": "B en", "line": "one\ntwo"})");
    Write("de.json", R"({"a": "A de"})");
    log.SetStderr(false);
    log.SetCapture(true);
  }
  ~JsonLocalisationTest() override { fs::remove_all(folder); }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next line runs. Opening it this way empties an existing file, which lets a test
  // replace a table from the constructor.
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
  // Falling back to English for a single key is silent; a line is logged once a key is in neither
  // table.
  EXPECT_TRUE(log.captured().empty());

  // Three calls with two different unknown keys give two lines, so the class has to remember which
  // keys it has already reported.
  EXPECT_EQ(texts.Get("missing.key"), "missing.key");
  EXPECT_EQ(texts.Get("missing.key"), "missing.key");
  EXPECT_EQ(texts.Get("other.key"), "other.key");
  ASSERT_EQ(log.captured().size(), 2u) << "one line per missing key, not per call";
  EXPECT_NE(log.captured()[0].find("\"missing.key\""), std::string::npos) << log.captured()[0];
}

TEST_F(JsonLocalisationTest, LocaleNamesAreAccepted) {
  JsonLocalisation texts(folder, "de_DE.UTF-8", log);
  EXPECT_EQ(texts.language(), "de");
  EXPECT_EQ(texts.Get("a"), "A de");
}

// A language asked for by name that has no table changes language() itself to "en" and logs one
// line naming it. EmptyLanguageMeansTheSystemOne checks the silent counterpart.
TEST_F(JsonLocalisationTest, LanguageWithoutTableFallsBackToEnglish) {
  JsonLocalisation texts(folder, "fr", log);
  EXPECT_EQ(texts.language(), "en");
  EXPECT_EQ(texts.Get("a"), "A en");
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find("fr"), std::string::npos);
}

TEST_F(JsonLocalisationTest, BrokenTableNamesFileAndPlaceAndFallsBack) {
  struct Case {
    const char* name;
    const char* text;
    std::string place;  // what follows "<file>: "
  };
  const Case cases[] = {
      {"syntax error", "{\n  \"a\": \"A de\",\n  \"b\" \"B de\"\n}", "line 3, column "},
      {"truncated", "{\"a\": \"A de\"", "line 1, column "},
      {"value not a string", R"({"a": "A de", "b": 3})", "b: expected a string, found a number"},
      {"nested object", R"({"a": {"x": "y"}})", "a: expected a string, found an object"},
      {"top level array", R"(["a"])", "(top level): expected an object, found an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The broken table must be written before the object is built, since language() is checked
    // straight after construction. Clearing the capture keeps the count of one line to this case.
    Write("de.json", c.text);
    log.ClearCaptured();
    JsonLocalisation texts(folder, "de", log);
    EXPECT_EQ(texts.language(), "en");
    // In the first three cases "a" is well formed and comes before the error, yet its German text
    // must not show up: a table is taken whole or not at all.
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
  // At least one line, not exactly one: the lookup of "a" may add its own line about the missing
  // key. The line about the file has to come first.
  ASSERT_GE(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find(folder + "/en.json"), std::string::npos) << log.captured()[0];
}

TEST(LocaleNameTest, LanguageOfLocale) {
  // The language is what stands before the first '_', '-', '.' or '@', in lower case. "C" and
  // "POSIX" name no language and give an empty string. So does a name with path characters:
  // "de/../x" yields "" and not "de", which keeps such text out of the table's file name.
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
  // The values are copied into strings because the pointer from getenv may stop being valid once
  // setenv or unsetenv changes that variable.
  LocaleEnvironment() {
    for (const char* name : NAMES) {
      const char* v = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty string, so the
      // destructor can unset the first and write back the second.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  // Being a destructor, it also runs when a failed ASSERT leaves the test early, so changed
  // variables do not leak into later tests. saved_ has the same order as NAMES, which makes the
  // index fit both.
  ~LocaleEnvironment() {
    for (size_t i = 0; i < NAMES.size(); ++i) Set(NAMES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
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
  // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES, LANG.
  // With LC_ALL=C the search ends there, although C names no language: the result is "en" and
  // LANG=de_DE is not looked at.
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

TEST_F(JsonLocalisationTest, EmptyLanguageMeansTheSystemOne) {
  LocaleEnvironment restore;
  // Both variables outrank LANG, so a value left over from the machine running the test would hide
  // the one set below.
  LocaleEnvironment::Set("LC_ALL", nullptr);
  LocaleEnvironment::Set("LC_MESSAGES", nullptr);
  LocaleEnvironment::Set("LANG", "de_CH.UTF-8");
  JsonLocalisation german(folder, "", log);
  EXPECT_EQ(german.language(), "de");
  LocaleEnvironment::Set("LANG", "ja_JP.UTF-8");
  JsonLocalisation japanese(folder, "", log);
  EXPECT_EQ(japanese.language(), "en");
  EXPECT_TRUE(log.captured().empty()) << "a system language without a table is not worth a line";
}

// Every key the screens and the shop ask for, in both shipped languages.
TEST(ShippedLocaleTest, TablesCoverEveryKeyTheGameUses) {
  // The names are looked up literally in a flat table; the dots and the '&' have no meaning of
  // their own. A key newly used by the game has to be added here by hand to be covered.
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
  std::set<std::string> keySets[2];
  const char* languages[] = {"en", "de"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(languages[i]);
    JsonLocalisation::Table table;
    std::string error;
    // ASSERT ends the test at the first table that does not load, since the checks after it would
    // just repeat that failure for each key.
    ASSERT_TRUE(JsonLocalisation::LoadTable(folder + "/" + languages[i] + ".json", table, error)) << error;
    for (const auto& [key, text] : table) {
      keySets[i].insert(key);
      EXPECT_FALSE(text.empty()) << key;
    }
    for (const auto& key : keys) EXPECT_TRUE(table.count(key)) << key;
  }
  // Comparing the whole sets also finds a key that one language has, the other lacks and the list
  // above does not mention.
  EXPECT_EQ(keySets[0], keySets[1]) << "both languages should have the same keys";

  Log log;
  log.SetCapture(true);
  log.SetStderr(false);
  JsonLocalisation german(folder, "de", log);
  EXPECT_EQ(german.language(), "de");
  // Had the German table lacked this key, the English text would have come back and both sides
  // would be equal. The temporary English object lives until the whole statement ends, so its text
  // can still be compared.
  EXPECT_NE(german.Get("settings.music"), JsonLocalisation(folder, "en", log).Get("settings.music"));
  EXPECT_TRUE(log.captured().empty());
}

}  // namespace
