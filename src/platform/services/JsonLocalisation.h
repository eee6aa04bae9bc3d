#pragma once
// Texts by key from flat JSON tables, one file per language: <folder>/<language>.json, named by
// its language tag ("de", "pt-BR", "zh-Hans"). English is always loaded as the fallback, so a
// text missing in another language still reads sensibly.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/Localisation.h"

class FontMetrics;

class JsonLocalisation : public Localisation {
 public:
  // Looked up by string_view, so that a key given as a literal builds no string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Table = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

  // language: the one asked for, as a table's name ("pt-BR"), a language ("pt") or a locale name
  // ("pt_BR.UTF-8"); empty means the system's. systemLanguages: the system's, best first (a
  // browser's list); empty means the environment's locale. The table is the first of these the
  // folder has one for (Choose), English when none; a language asked for that has none is logged.
  // Problems (missing or broken files) are logged and fall back to English; nothing throws.
  JsonLocalisation(const std::string& folder, const std::string& language, Log& log,
                   const std::vector<std::string>& systemLanguages = {});

  const std::string& Get(std::string_view key) override;
  const std::string& language() const override { return language_; }
  bool Has(const std::string& key) const;

  // The names of the folder's tables ("de", "en", "pt-BR", ...), sorted.
  static std::vector<std::string> Languages(const std::string& folder);
  // The table among tables that serves a language tag or locale name, "" when none does: the same
  // language, the same region where there is a choice ("pt" and "pt-PT" take "pt-BR" when that is
  // the only Portuguese). Chinese in traditional characters ("zh-TW", "zh-Hant") is not served by
  // a table in simplified ones ("zh-Hans", which "zh" and "zh-CN" take).
  static std::string Match(std::string_view wanted, const std::vector<std::string>& tables);
  // The table to use: asked when the folder serves it, else the first of the system's languages
  // it serves, else "en".
  static std::string Choose(const std::string& folder, const std::string& asked,
                            const std::vector<std::string>& systemLanguages);

  // "de_DE.UTF-8" -> "de", "pt-BR" -> "pt"; empty for "C", "POSIX" and names that hold no language.
  static std::string LanguageOfLocale(std::string_view locale);
  // The first set one of LC_ALL, LC_MESSAGES, LANG (empty ones do not count); "" when none is.
  static std::string SystemLocale();
  // The language of SystemLocale(); "en" when it names none.
  static std::string SystemLanguage();
  // Reads one table; false with error naming the file and the place of the first problem.
  static bool ParseTable(std::string_view text, const std::string& fileName, Table& out, std::string& error);
  static bool LoadTable(const std::string& path, Table& out, std::string& error);

  // A character of a table that none of the fonts has, with the first key (in key order) that uses it.
  struct MissingGlyph {
    uint32_t codepoint = 0;
    std::string key;
  };
  static std::vector<MissingGlyph> MissingGlyphs(const Table& table, const FontMetrics& fonts);
  // Logs each character of the chosen table that the fonts lack, once
  // ("missing glyph U+4E00 in ja for shop.random"); returns how many there are.
  size_t ReportMissingGlyphs(const FontMetrics& fonts);

 private:
  Log* log_;
  std::string language_;
  Table texts_;    // the chosen language (empty when it is English)
  Table english_;
  std::unordered_set<std::string, KeyHash, std::equal_to<>> reported_;  // keys logged as missing
};
