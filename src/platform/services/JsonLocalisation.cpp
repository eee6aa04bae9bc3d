/*
 * Picks a language, loads its table beside the English one and answers lookups from the two. The
 * constructor does the loading; after it the tables stay as they are, and Get changes just the set
 * of keys already reported. Lookups try the chosen language, then English, then fall back to the
 * key itself.
 */
#include "platform/services/JsonLocalisation.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/core/JsonCheck.h"

JsonLocalisation::JsonLocalisation(const std::string& folder, const std::string& language, Log& log) : log_(&log) {
  bool fromSystem = language.empty();
  std::string wanted = fromSystem ? SystemLanguage() : LanguageOfLocale(language);
  // SystemLanguage falls back to "en" itself, so an empty result comes from a name the caller
  // passed.
  if (wanted.empty()) {
    log.Warning("localisation: \"" + language + "\" names no language; using English");
    wanted = "en";
  }

  std::string error;
  std::string englishPath = folder + "/en.json";
  // A failure here does not stop the setup: the chosen language can still load, and keys found in
  // neither table come back as themselves.
  if (!LoadTable(englishPath, english_, error)) log.Error("localisation: " + error);

  // Stays "en" until the wanted table has loaded, so the early returns below leave the name
  // matching the texts in use.
  language_ = "en";
  if (wanted == "en") return;
  std::string path = folder + "/" + wanted + ".json";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // A system language we have no table for is normal; one asked for by name is worth a line.
    if (!fromSystem) log.Warning("localisation: no table for \"" + wanted + "\" (" + path + "); using English");
    return;
  }
  if (!LoadTable(path, texts_, error)) {
    log.Error("localisation: " + error + "; using English");
    texts_.clear();
    return;
  }
  language_ = wanted;
}

const std::string& JsonLocalisation::Get(std::string_view key) {
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  if (auto it = english_.find(key); it != english_.end()) return it->second;
  auto known = reported_.find(key);
  if (known != reported_.end()) return *known;
  // The set owns the returned text. Its elements do not move when it grows, so references handed
  // out earlier stay good as long as nothing is erased. Being in the set also limits the warning
  // to one per key.
  const std::string& kept = *reported_.emplace(key).first;
  log_->Warning("localisation: no text for key \"" + kept + "\"");
  return kept;
}

bool JsonLocalisation::Has(const std::string& key) const { return texts_.count(key) || english_.count(key); }

std::string JsonLocalisation::LanguageOfLocale(std::string_view locale) {
  std::string code;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    // The cast matters: isalpha is undefined for negative values, which bytes of non-ASCII text
    // can have where char is signed.
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
    code += char(std::tolower(static_cast<unsigned char>(c)));
  }
  // "C" and "POSIX" are the plain system default, not a language.
  if (code.size() < 2 || code.size() > 3 || code == "posix") return "";
  return code;
}

std::string JsonLocalisation::SystemLanguage() {
  // The usual order: LC_ALL overrides LC_MESSAGES, which overrides LANG; empty ones do not count.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string code = LanguageOfLocale(value);
    // The first variable that is set decides, even when it names no language: LC_ALL=C with
    // LANG=de_DE gives "en", not "de".
    return code.empty() ? "en" : code;
  }
  return "en";
}

bool JsonLocalisation::ParseTable(std::string_view text, const std::string& fileName, Table& out, std::string& error) {
  JsonCheck check(fileName);
  nlohmann::json root;
  if (!check.Parse(text, root) || !check.IsObject(root, "")) {
    error = check.error();
    return false;
  }
  // Filled on the side, so one value that is not a string, such as a nested object, rejects the
  // whole file and leaves out as it was.
  Table table;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it->is_string()) {
      check.Fail(it.key(), std::string("expected a string, found ") + JsonCheck::TypeName(*it));
      error = check.error();
      return false;
    }
    table.emplace(it.key(), it->get<std::string>());
  }
  out = std::move(table);
  return true;
}

bool JsonLocalisation::LoadTable(const std::string& path, Table& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseTable(text, path, out, error);
}
