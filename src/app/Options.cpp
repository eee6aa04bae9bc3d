/*
 * Walks a command's arguments once, left to right, checking each name against the list that
 * command accepts and converting its value into a field of the caller's CommandOptions. Fields
 * without an option keep what the caller put there, and a repeated option overwrites the earlier
 * value. The first problem ends the walk with a message, leaving the fields set so far as they
 * are. The language is matched against the content's tables only after the walk, when the content
 * folder is final.
 */
#include "app/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/render/RenderScale.h"
#include "platform/services/JsonLocalisation.h"

namespace {

bool ParseSize(const std::string& text, int& w, int& h) {
  unsigned a = 0, b = 0;
  char x = 0, rest = 0;
  // Exactly three conversions must succeed: "540x960" gives 3, "540x" stops at 2, and "540x960p"
  // fills rest and gives 4, so trailing text is refused.
  if (std::sscanf(text.c_str(), "%u%c%u%c", &a, &x, &b, &rest) != 3 || (x != 'x' && x != 'X')) return false;
  if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = int(a);
  h = int(b);
  return true;
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
  // 20 digits are enough for the largest 64-bit value, 18446744073709551615. The digit check below
  // also keeps out signs and spaces, which strtoull would accept.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtoull sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseCommandOptions(const char* command, const Args& args, const std::vector<std::string>& allowed,
                         CommandOptions& p, std::string& error) {
  const std::string prefix = std::string("squish-run ") + command + ": ";
  auto takes = [&](const std::string& name) {
    for (const auto& a : allowed)
      if (a == name) return true;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    // The alias is resolved first, so commands list only --data; messages that use args[i] still
    // show the spelling typed.
    const std::string a = args[i] == "--data-dir" ? "--data" : args[i];
    if (!takes(a)) {
      error = prefix + "unknown option '" + args[i] + "' (squish-run " + command + " --help lists its options)";
      return false;
    }
    // The two switches continue before a value is looked for, so they can stand last and never
    // consume the next argument.
    if (a == "--fullscreen") {
      p.play.fullscreen = true;
      continue;
    }
    if (a == "--reduced-motion") {
      p.play.reducedMotion = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = prefix + args[i] + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    uint64_t n = 0;
    // Returns false so that a branch can set the message and leave in one statement.
    auto bad = [&](const std::string& what) {
      error = prefix + a + " '" + v + "' is not " + what;
      return false;
    };
    if (a == "--size") {
      if (!ParseSize(v, p.play.width, p.play.height)) return bad("WIDTHxHEIGHT (1 to 16384 each)");
    } else if (a == "--seed") {
      if (!ParseNumber(v, ~0ull, n)) return bad("a whole number");
      p.play.seed = n;
    } else if (a == "--frames") {
      if (!ParseNumber(v, 1000000, n)) return bad("a number from 0 to 1000000");
      p.frames = int(n);
    } else if (a == "--animate") {
      // ParseNumber checks only the upper bound, so the lower one is tested on n: 0 parses but is
      // refused here.
      if (!ParseNumber(v, 3600, n) || n < 1) return bad("a number of frames from 1 to 3600");
      p.animate = int(n);
    } else if (a == "--every") {
      if (!ParseNumber(v, 60, n) || n < 1) return bad("a number from 1 to 60");
      p.every = int(n);
    } else if (a == "--levels") {
      if (!ParseNumber(v, 100000, n) || n < 1) return bad("a number from 1 to 100000");
      p.levels = int(n);
    } else if (a == "--from") {
      // The upper end depends on the content; the command checks it once the levels are read.
      if (!ParseNumber(v, 1000000, n) || n < 1) return bad("a level number from 1 up");
      p.from = int(n);
    } else if (a == "--content") {
      p.play.contentDir = v;
    } else if (a == "--data") {
      // An empty name would keep the saves in memory, lost at the end without a word.
      if (v.empty()) {
        error = prefix + args[i - 1] + " '' is not a folder name";
        return false;
      }
      p.play.dataDir = v;
      p.dataGiven = true;
    } else if (a == "--out") {
      p.out = v;
    } else if (a == "--script") {
      p.script = v;
    } else if (a == "--record") {
      if (v.empty()) return bad("a file name");
      p.record = v;
    } else if (a == "--lang") {
      // Checked once the content folder is known (it may come later).
      p.play.language = v;
      if (v.empty()) return bad("a language");
    } else if (a == "--render-scale") {
      char* end = nullptr;
      float scale = v == "auto" ? 0.0f : std::strtof(v.c_str(), &end);
      // "auto" is tested first because end is still null then. The negated range also refuses NaN,
      // which strtof can return and which fails both comparisons.
      if (v != "auto" && (end == v.c_str() || *end != '\0' || !(scale >= RenderScale::MIN_SCALE && scale <= RenderScale::MAX_SCALE)))
        return bad("auto or a number from 0.5 to 1");
      p.play.renderScale = scale;
    } else if (a == "--ads") {
      if (v != "on" && v != "off") return bad("on or off");
      p.play.adsOff = v == "off";
    }
  }
  if (!p.play.language.empty()) {
    const std::string folder = p.play.contentDir + "/locale";
    const std::vector<std::string> languages = JsonLocalisation::Languages(folder);
    const std::string table = JsonLocalisation::Match(p.play.language, languages);
    if (table.empty()) {
      std::string list;
      for (const std::string& l : languages) list += (list.empty() ? "" : ", ") + l;
      error = prefix + "--lang '" + p.play.language + "' is not a language of the game (" +
              (list.empty() ? "no tables in " + folder : list) + ")";
      return false;
    }
    // From here on the options carry the matched table's name instead of the text typed.
    p.play.language = table;
  }
  return true;
}
