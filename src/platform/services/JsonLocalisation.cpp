/*
 * Picks a language table from a folder and serves texts from it by key, with English beneath. The
 * constructor loads English, lets Choose and Match turn the requested or system language into a
 * table name, then loads that table on top. Get searches the chosen table, then English, and
 * finally returns the key itself. Matching works on parsed tags, so file names, browser tags and
 * environment locales are compared alike. The log is kept by pointer and must outlive the object.
 */
#include "platform/services/JsonLocalisation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/JsonCheck.h"
#include "platform/ui/TextLayout.h"

namespace {

// A language tag or locale name taken apart, lower case: "zh_Hant_TW.UTF-8" is zh, hant, tw.
struct Tag {
  // An empty part means the tag did not name it.
  std::string language, script, region;
};

// Sorts the pieces after the language by shape: four letters are a script, two letters or three
// digits a region, so "es-419" gives es with region 419. On false the tag may be partly filled and
// must not be used.
bool ParseTag(std::string_view text, Tag& tag) {
  tag = {};
  // Drops the encoding or modifier; with neither present, find_first_of gives npos and the whole
  // text stays.
  text = text.substr(0, text.find_first_of(".@"));
  size_t part = 0;
  while (!text.empty()) {
    size_t end = text.find_first_of("-_");
    std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string lower;
    // Both start false for an empty piece, so a doubled separator fits no shape: it fails the tag
    // in first place and is skipped later on.
    bool letters = !piece.empty(), digits = !piece.empty();
    for (char c : piece) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (!std::isalnum(u)) return false;
      letters = letters && std::isalpha(u);
      digits = digits && std::isdigit(u);
      lower += char(std::tolower(u));
    }
    if (part++ == 0) {
      // "C" and "POSIX" are the plain system default, not a language.
      if (!letters || lower.size() < 2 || lower.size() > 3) return false;
      // Older systems still name Indonesian by its withdrawn code.
      tag.language = lower == "in" ? "id" : lower;
    } else if (letters && lower.size() == 4 && tag.script.empty() && tag.region.empty()) {
      tag.script = lower;
    } else if (((letters && lower.size() == 2) || (digits && lower.size() == 3)) && tag.region.empty()) {
      tag.region = lower;
    }  // variants and extensions say nothing about the table
  }
  return !tag.language.empty();
}

// Chinese is written in simplified or traditional characters: where a tag leaves the script out,
// its region tells which.
std::string ScriptOf(const Tag& tag) {
  // Other languages give back their script as written, often empty, which Match takes as
  // compatible with any. For Chinese, "zh-HK" gives hant and plain "zh" gives hans.
  if (!tag.script.empty() || tag.language != "zh") return tag.script;
  return tag.region == "tw" || tag.region == "hk" || tag.region == "mo" ? "hant" : "hans";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

JsonLocalisation::JsonLocalisation(const std::string& folder, const std::string& language, Log& log,
                                   const std::vector<std::string>& systemLanguages)
    : log_(&log) {
  std::string error;
  std::string englishPath = folder + "/en.json";
  // A failure here is not fatal: english_ stays empty, and keys found in no table come back as
  // their own text.
  if (!LoadTable(englishPath, english_, error)) log.Error("localisation: " + error);

  language_ = "en";
  std::string asked = language;
  if (!asked.empty()) {
    const std::vector<std::string> tables = Languages(folder);
    if (Match(asked, tables).empty()) {
      // A system language we have no table for is normal; one asked for by name is worth a line.
      log.Warning("localisation: no table for \"" + language + "\" in " + folder + " (" + Joined(tables) +
                  "); using the system's language");
      asked.clear();
    }
  }
  const std::string wanted = Choose(folder, asked, systemLanguages);
  // texts_ stays empty for English, so Get falls through to english_ and the table is not held
  // twice.
  if (wanted == "en") return;
  if (!LoadTable(folder + "/" + wanted + ".json", texts_, error)) {
    log.Error("localisation: " + error + "; using English");
    texts_.clear();
    return;
  }
  language_ = wanted;
}

// The returned reference points into a table or into reported_. That set does double duty: it
// limits the warning to one per key, and it owns the returned copy, since the caller's view may
// not last. Its elements keep their address when it grows, so earlier references stay valid.
const std::string& JsonLocalisation::Get(std::string_view key) {
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  if (auto it = english_.find(key); it != english_.end()) return it->second;
  auto known = reported_.find(key);
  if (known != reported_.end()) return *known;
  const std::string& kept = *reported_.emplace(key).first;
  log_->Warning("localisation: no text for key \"" + kept + "\"");
  return kept;
}

bool JsonLocalisation::Has(const std::string& key) const { return texts_.count(key) || english_.count(key); }

std::string JsonLocalisation::LanguageOfLocale(std::string_view locale) {
  std::string code;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
    code += char(std::tolower(static_cast<unsigned char>(c)));
  }
  // "C" and "POSIX" are the plain system default, not a language.
  if (code.size() < 2 || code.size() > 3 || code == "posix") return "";
  return code;
}

std::string JsonLocalisation::SystemLocale() {
  // The usual order: LC_ALL overrides LC_MESSAGES, which overrides LANG; empty ones do not count.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

std::string JsonLocalisation::SystemLanguage() {
  std::string code = LanguageOfLocale(SystemLocale());
  return code.empty() ? "en" : code;
}

// Filesystem errors go to ec instead of throwing: a missing folder gives an empty list. Directory
// order is unspecified, and the sort makes ties in Match come out the same on every machine.
std::vector<std::string> JsonLocalisation::Languages(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") out.push_back(it->path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string JsonLocalisation::Match(std::string_view wanted, const std::vector<std::string>& tables) {
  Tag want;
  if (!ParseTag(wanted, want)) return "";
  const std::string wantScript = ScriptOf(want);
  std::string best;
  // Below the lowest score of 0, so a table for another region still wins when nothing better
  // exists.
  int bestScore = -1;
  for (const std::string& table : tables) {
    Tag have;
    if (!ParseTag(table, have) || have.language != want.language) continue;
    const std::string haveScript = ScriptOf(have);
    // Scripts rule a table out only when both are known: "zh-TW" is hant and skips "zh-Hans".
    if (!wantScript.empty() && !haveScript.empty() && wantScript != haveScript) continue;
    // The region asked for first, then the language's plain table, then any of the language.
    const int score = (!want.region.empty() && have.region == want.region ? 2 : 0) + (have.region.empty() ? 1 : 0);
    // For "pt-PT", "pt" scores 1 and "pt-BR" 0; for "pt-BR" they score 1 and 2. The strict
    // comparison leaves a tie to the earlier table.
    if (score > bestScore) {
      best = table;
      bestScore = score;
    }
  }
  return best;
}

// The order of the languages outranks the quality of the match: with tables "en" and "pt-BR", the
// list "fr", "pt-PT", "en" gives "pt-BR", though "en" would fit its entry better.
std::string JsonLocalisation::Choose(const std::string& folder, const std::string& asked,
                                     const std::vector<std::string>& systemLanguages) {
  const std::vector<std::string> tables = Languages(folder);
  if (!asked.empty())
    if (std::string table = Match(asked, tables); !table.empty()) return table;
  std::vector<std::string> system = systemLanguages;
  if (system.empty()) system.push_back(SystemLocale());
  for (const std::string& s : system)
    if (std::string table = Match(s, tables); !table.empty()) return table;
  return "en";
}

std::vector<JsonLocalisation::MissingGlyph> JsonLocalisation::MissingGlyphs(const Table& table,
                                                                            const FontMetrics& fonts) {
  // The map has no fixed order, so pointers to its keys are sorted instead; this makes the key
  // reported for a character repeatable. Line breaks are skipped because they need no glyph.
  std::vector<const std::string*> keys;
  for (const auto& [key, text] : table) keys.push_back(&key);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  std::vector<MissingGlyph> out;
  std::unordered_set<uint32_t> seen;
  for (const std::string* key : keys)
    for (uint32_t cp : DecodeUtf8(table.find(*key)->second))
      if (cp != '\n' && cp != '\r' && !fonts.Has(cp) && seen.insert(cp).second) out.push_back({cp, *key});
  return out;
}

size_t JsonLocalisation::ReportMissingGlyphs(const FontMetrics& fonts) {
  // When the language is English its texts are in english_, and texts_ is empty.
  const std::vector<MissingGlyph> missing = MissingGlyphs(language_ == "en" ? english_ : texts_, fonts);
  for (const MissingGlyph& m : missing) {
    char code[16];
    // Pads to at least four hex digits: 0x41 becomes U+0041, while 0x1F600 keeps its five.
    std::snprintf(code, sizeof code, "U+%04X", unsigned(m.codepoint));
    log_->Warning("localisation: missing glyph " + std::string(code) + " in " + language_ + " for " + m.key);
  }
  return missing.size();
}

// Accepts a flat object of strings; one value of another type rejects the whole table. Entries
// gather in a local table that is moved to out at the end, so a failure leaves out as it was.
bool JsonLocalisation::ParseTable(std::string_view text, const std::string& fileName, Table& out, std::string& error) {
  JsonCheck check(fileName);
  nlohmann::json root;
  if (!check.Parse(text, root) || !check.IsObject(root, "")) {
    error = check.error();
    return false;
  }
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

// The path is passed on as the file name, so that parse errors can name the file.
bool JsonLocalisation::LoadTable(const std::string& path, Table& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseTable(text, path, out, error);
}
