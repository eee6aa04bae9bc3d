#pragma once
// Texts by key from flat JSON tables, one file per language: <folder>/<language>.json. English is
// always loaded as the fallback, so a text missing in another language still reads sensibly.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/services/Localisation.h"

class JsonLocalisation : public Localisation {
 public:
  // Looked up by string_view, so that a key given as a literal builds no string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Table = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

  // language: a code ("de") or a locale name ("de_DE.UTF-8"); empty means the system's language.
  // Problems (missing or broken files) are logged and fall back to English; nothing throws.
  JsonLocalisation(const std::string& folder, const std::string& language, Log& log);

  const std::string& Get(std::string_view key) override;
  const std::string& language() const override { return language_; }
  bool Has(const std::string& key) const;

  // "de_DE.UTF-8" -> "de", "pt-BR" -> "pt"; empty for "C", "POSIX" and names that hold no language.
  static std::string LanguageOfLocale(std::string_view locale);
  // The language of the first set one of LC_ALL, LC_MESSAGES, LANG; "en" when none names one.
  static std::string SystemLanguage();
  // Reads one table; false with error naming the file and the place of the first problem.
  static bool ParseTable(std::string_view text, const std::string& fileName, Table& out, std::string& error);
  static bool LoadTable(const std::string& path, Table& out, std::string& error);

 private:
  Log* log_;
  std::string language_;
  Table texts_;    // the chosen language (empty when it is English)
  Table english_;
  std::unordered_set<std::string, KeyHash, std::equal_to<>> reported_;  // keys logged as missing
};
