// squish-run validate and levelgen: checking a content folder and generating level layouts.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/Driver.h"
#include "app/LevelProof.h"
#include "app/Options.h"
#include "level/ContentLoader.h"
#include "level/LevelGenerator.h"
#include "level/PathGraph.h"
#include "platform/core/Random.h"

namespace {

// Returns the exit code 2 so that a caller can report and leave in one statement. Code 1 is for
// problems found in the content files, broken level rules and failed generation.
int BadArgument(const char* command, const std::string& message) {
  std::fprintf(stderr, "squish-run %s: %s\n", command, message.c_str());
  return 2;
}

// The whole text must be the number: "12x" stops at the x and fails, as do a leading space, a plus
// sign and a value too big for T. After such a partial match out already holds 12, so a caller
// that goes on after false must set it again.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The error_code overload keeps is_directory from throwing; a path that cannot be examined counts
// as no folder.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

struct LevelStats {
  int walls = 0, gems = 0, turns = 0, rails = 0, trampolines = 0;
  float length = 0;
};

// Sums one level for its row in the table of PrintSummary. Walls and gems are counted singly,
// while turns, rails and trampolines count blocks.
LevelStats Measure(const Level& level) {
  LevelStats s;
  for (const Level::Block& b : level.blocks) {
    // A block with three walls adds 3 here, not 1.
    if (b.obstacle) s.walls += b.ammountOfObstacles;
    if (b.gemPattern) s.gems += int(b.gemPattern->gems.size());
    switch (b.type) {
      case BlockType::TURN_LEFT:
      case BlockType::TURN_RIGHT: ++s.turns; break;
      case BlockType::RAILS:
      case BlockType::ASCENDING_RAILS:
      case BlockType::DESCENDING_RAILS: ++s.rails; break;
      case BlockType::TRAMPLIN: ++s.trampolines; break;
      default: break;
    }
  }
  std::vector<Vec3> graph = PathGraph::LevelToGraph(level);
  // The sum starts at the origin, so the way to the first point counts too: points at z 10 and z
  // 25 give 10 + 15 = 25. An empty graph gives 0.
  Vec3 previous(0, 0, 0);
  for (const Vec3& p : graph) {
    s.length += glm::length(p - previous);
    previous = p;
  }
  return s;
}

// Call this only for content that loaded without errors, since it prints that verdict itself.
void PrintSummary(const std::string& folder, const GameContent& content) {
  const LevelDatabase& db = content.levelDatabase;
  const GameSettings& gs = content.gameSettings;
  // Gem rushes are what remains of the levels after these: 30 levels with 12 chases leave 18. That
  // subtraction is unsigned, so it relies on there being no more chases than levels.
  int chases = int(db.jellyRushes.size());
  std::printf("%s: no problems found\n\n", folder.c_str());
  std::printf("levels:           %zu (%d bait chases, %zu gem rushes)\n", db.levels.size(), chases,
              db.levels.size() - size_t(chases));
  std::printf("walls:            %zu kinds\n", db.obstacles.size());
  std::printf("gem patterns:     %zu\n", db.gemPatterns.size());
  std::printf("baits:            %zu\n", db.baits.size());
  std::printf("colour themes:    %zu for bait chases, plus turbo, gem rush and default\n", db.colorPresets.size());
  std::printf("skins:            %zu in %zu groups:", db.skins.size(), db.skinGroups.size());
  for (size_t i = 0; i < db.skinGroups.size(); ++i) {
    int count = 0;
    // The comparison adds 1 or 0. The costs are read with the same index as the groups, so both
    // lists must stay equally long and in the same order.
    for (const Skin& s : db.skins) count += s.group == db.skinGroups[i];
    std::printf("%s %s (%d skins, %d gems)", i ? "," : "", db.skinGroups[i].c_str(), count, db.skinGroupCosts[i]);
  }
  std::printf("\n");
  std::printf("gem economy:      start %d, bait %d, three baits %d, missed-bait video %d, shop video %d, "
              "video multiplier x%d\n",
              gs.basicGemsAmount, gs.baitReward, gs.megaBaitReward, gs.missedBaitAdReward, gs.adsReward,
              gs.adsRewardMultiplier);
  std::printf("generator presets: %zu\n", db.generatorPresets.size());
  // Levels counted from 1, as in the table below; the last world also takes every level after it.
  if (db.worlds.empty()) {
    std::printf("worlds:           none given, every level in the default world\n\n");
  } else {
    std::printf("worlds:           %zu:", db.worlds.size());
    for (size_t i = 0; i < db.worlds.size(); ++i) {
      const LevelWorld& w = db.worlds[i];
      std::printf("%s %s (levels %d to %d%s)", i ? "," : "", w.name.c_str(), w.firstLevel + 1, w.lastLevel + 1,
                  i + 1 == db.worlds.size() ? " and on" : "");
    }
    std::printf("\n\n");
  }

  std::printf("level  type        bait  blocks  walls  gems  turns  rails  trampolines  length\n");
  int totalGems = 0;
  for (size_t i = 0; i < db.levels.size(); ++i) {
    const Level& level = db.levels[i];
    LevelStats s = Measure(level);
    totalGems += s.gems;
    // The number printed is the index plus one, the same counting that levelgen --for takes.
    std::printf("%5zu  %-10s  %4d  %6zu  %5d  %4d  %5d  %5d  %11d  %6.0f\n", i + 1, Level::LevelTypeName(level.type),
                level.baitID, level.blocks.size(), s.walls, s.gems, s.turns, s.rails, s.trampolines,
                double(s.length));
  }
  std::printf("\ngems on all levels: %d\n", totalGems);
}

}  // namespace

// Works in two stages: loading problems from the content and from the rules are gathered and
// printed together, and only content without any goes on to the summary and to ProveLevels.
// Returns 0 when every rule holds, 1 for problems or broken rules, 2 for a wrong command line.
int CommandValidate(const Args& args) {
  std::string folder = SQUISH_RUN_ASSETS;
  if (args.size() > 1)
    return BadArgument("validate", "expected at most one content folder, got " + std::to_string(args.size()) +
                                       " arguments");
  if (args.size() == 1) {
    // Without this a mistyped option would be taken for a folder name and reported as a missing
    // folder.
    if (!args[0].empty() && args[0][0] == '-') return BadArgument("validate", "unknown option '" + args[0] + "'");
    folder = args[0];
  }
  if (!IsFolder(folder)) return BadArgument("validate", "no such folder: " + folder);

  // The content is read once; every play of every level shares it.
  std::vector<std::string> errors;
  std::shared_ptr<Game::LoadedContent> loaded = Game::Load(folder, errors);
  std::vector<ContentProblem> ruleProblems;
  LevelRules rules;
  // The rules are read even when the content had errors, so one run lists the problems of both.
  LoadLevelRules(folder, rules, ruleProblems);
  for (const ContentProblem& p : ruleProblems) errors.push_back(p.Text());
  if (!errors.empty()) {
    for (const std::string& e : errors) std::printf("%s\n", e.c_str());
    std::printf("%zu problem%s found in %s\n", errors.size(), errors.size() == 1 ? "" : "s", folder.c_str());
    return 1;
  }
  // Reached only with an empty error list, which is what allows loaded to be dereferenced.
  PrintSummary(folder, loaded->content);
  std::printf("\n");
  // Pushes the summary out before ProveLevels starts, so it can be read while the levels are still
  // being worked through.
  std::fflush(stdout);
  std::ostringstream table;
  // The table is collected in memory and printed when all levels are done; the broken rules come
  // back separately and are listed below it.
  std::vector<std::string> broken = ProveLevels(loaded, rules, table);
  std::fputs(table.str().c_str(), stdout);
  if (broken.empty()) {
    std::printf("every level keeps the rules of %s\n", LevelRules::FILE);
    return 0;
  }
  std::printf("\n");
  for (const std::string& b : broken)
    std::printf("%s/%s: %s\n", folder.c_str(), ContentLoader::LEVELS_FILE, b.c_str());
  std::printf("%zu level rule%s broken in %s\n", broken.size(), broken.size() == 1 ? "" : "s", folder.c_str());
  return 1;
}

namespace {

// levelgen --for: drafts from the preset, each proved at its place, until one keeps the rules.
bool ProveDrafts(const std::shared_ptr<Game::LoadedContent>& loaded, const LevelRules& rules,
                 const std::vector<int>& presetOf, int firstPlace, Random& random, int tries,
                 std::vector<Level>& levels, std::string& error) {
  const LevelDatabase& db = loaded->content.levelDatabase;
  const std::vector<LevelGeneratorPreset>& presets = db.generatorPresets;
  // The generator keeps reading the loaded database, not the scratch copy, so swapping the scratch
  // levels below does not change what it draws from.
  LevelGenerator generator(&db);
  // The levels are played from a copy of the content that holds the one draft.
  auto scratch = std::make_shared<Game::LoadedContent>(*loaded);
  // The wall kinds of the list before the first place, and then of the levels made for it.
  std::set<int> wallsBefore;
  // The min covers a place beyond the end of the list: for place 6 with 3 levels, min(5, 3) reads
  // all three. Place 1 reads none.
  for (int i = 0; i < std::min(firstPlace - 1, int(db.levels.size())); ++i)
    for (const Level::Block& b : db.levels[size_t(i)].blocks)
      if (b.obstacle && b.ammountOfObstacles > 0) wallsBefore.insert(b.obstacleID);
  for (size_t k = 0; k < presetOf.size(); ++k) {
    const int place = firstPlace + int(k);
    const LevelGeneratorPreset& preset = presets[size_t(presetOf[k])];
    std::string lastBroken;
    bool kept = false;
    // The number of tries holds for each place anew. Random is never reseeded, so each draft goes
    // on from where the one before left the sequence, and the same seed repeats the whole run.
    for (int t = 0; t < tries && !kept; ++t) {
      Level draft;
      // A generator error ends the run at once instead of using up a try; only a draft that breaks
      // rules is drawn again.
      if (!generator.Generate(preset, random, draft, error)) {
        error = "preset '" + preset.name + "': " + error;
        return false;
      }
      // The list holds just this draft, hence index 0 in ProveLevelAt, while place tells it which
      // level number to judge the draft as. Init has to run after the swap and before the proof.
      scratch->content.levelDatabase.levels = {draft};
      scratch->content.levelDatabase.Init();
      std::vector<std::string> broken = ProveLevelAt(scratch, 0, place, wallsBefore, rules);
      if (!broken.empty()) {
        // Only the first broken rule of the latest draft is kept, for the message when the tries
        // run out.
        lastBroken = broken.front();
        continue;
      }
      // A kept draft counts as an earlier level for the places after it; rejected drafts never get
      // here and leave no trace. The test is on the ID because only the copy in scratch went
      // through Init, not this draft.
      for (const Level::Block& b : draft.blocks)
        if (b.obstacleID >= 0 && b.ammountOfObstacles > 0) wallsBefore.insert(b.obstacleID);
      levels.push_back(std::move(draft));
      kept = true;
    }
    // Levels kept for earlier places stay in the list, but the caller prints nothing after false,
    // so a run gives all its levels or none.
    if (!kept) {
      error = "no level from preset '" + preset.name + "' kept the rules of " + LevelRules::FILE + " at level " +
              std::to_string(place) + " in " + std::to_string(tries) + " tries (the last: " + lastBroken +
              "); try another --seed, another --preset or more --tries";
      return false;
    }
  }
  return true;
}

}  // namespace

// Has two modes: without --for it prints whatever the generator makes, and with --for each level
// must first pass ProveDrafts at its place. Standard output gets the JSON alone, in one piece at
// the end; messages go to stderr, so the output can be redirected into a file.
int CommandLevelgen(const Args& args) {
  const char* usage = "(usage: levelgen [--preset N] [--for LEVEL] [--seed S] [--count C] [--tries T] [--content DIR])";
  std::string folder = SQUISH_RUN_ASSETS;
  std::string presetArg;
  uint64_t seed = 1;
  // Place 0 means that --for was not given; the parsing below refuses 0, so the two cannot be
  // confused.
  int count = 1, place = 0, tries = DEFAULT_LEVELGEN_TRIES;
  bool triesGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--preset" && a != "--seed" && a != "--count" && a != "--content" && a != "--for" && a != "--tries")
      return BadArgument("levelgen", "unknown argument '" + a + "' " + usage);
    if (i + 1 >= args.size()) return BadArgument("levelgen", a + " needs a value");
    // Takes the next argument as the value whatever it looks like, and moves i past it. When an
    // option is repeated, the last value wins.
    const std::string& v = args[++i];
    if (a == "--preset") {
      presetArg = v;
    } else if (a == "--seed") {
      // The seed is unsigned, so from_chars refuses a minus sign instead of wrapping the number
      // round.
      if (!ParseNumber(v, seed)) return BadArgument("levelgen", "--seed needs a whole number from 0 up, got '" + v + "'");
    } else if (a == "--count") {
      if (!ParseNumber(v, count) || count < 1 || count > 1000)
        return BadArgument("levelgen", "--count needs a whole number from 1 to 1000, got '" + v + "'");
    } else if (a == "--for") {
      if (!ParseNumber(v, place) || place < 1 || place > ContentLoader::MAX_LEVELS)
        return BadArgument("levelgen", "--for needs a level number from 1 to " +
                                           std::to_string(ContentLoader::MAX_LEVELS) + ", got '" + v + "'");
    } else if (a == "--tries") {
      if (!ParseNumber(v, tries) || tries < 1 || tries > 100000)
        return BadArgument("levelgen", "--tries needs a whole number from 1 to 100000, got '" + v + "'");
      triesGiven = true;
    } else {
      folder = v;
    }
  }
  if (triesGiven && place == 0) return BadArgument("levelgen", "--tries counts the drafts of --for; give --for too");
  // The first place is one of the count, hence the minus one: --for 5 --count 3 covers levels 5, 6
  // and 7.
  if (place > 0 && place + count - 1 > ContentLoader::MAX_LEVELS)
    return BadArgument("levelgen", "--for " + std::to_string(place) + " --count " + std::to_string(count) +
                                       " goes past level " + std::to_string(ContentLoader::MAX_LEVELS));
  if (!IsFolder(folder)) return BadArgument("levelgen", "no such folder: " + folder);

  // Only --for plays the drafts, and so reads what a game needs and the rules.
  std::vector<std::string> errors;
  std::shared_ptr<Game::LoadedContent> loaded;
  LevelRules rules;
  if (place > 0) {
    loaded = Game::Load(folder, errors);
    std::vector<ContentProblem> ruleProblems;
    LoadLevelRules(folder, rules, ruleProblems);
    for (const ContentProblem& p : ruleProblems) errors.push_back(p.Text());
  } else {
    loaded = std::make_shared<Game::LoadedContent>();
    for (const ContentProblem& p : ContentLoader::LoadFolder(folder, loaded->content)) errors.push_back(p.Text());
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "squish-run levelgen: the content in %s has %zu problem%s; fix them first (squish-run validate)\n",
                 folder.c_str(), errors.size(), errors.size() == 1 ? "" : "s");
    return 1;
  }
  const LevelDatabase& db = loaded->content.levelDatabase;
  const std::vector<LevelGeneratorPreset>& presets = db.generatorPresets;
  // Must come before the choice of a preset: the default index 0 and the size() - 1 in the range
  // message both need at least one.
  if (presets.empty()) return BadArgument("levelgen", "the content in " + folder + " has no generator presets");

  // The preset by index, or else by name; with --for and no --preset, the one for each place.
  int presetIndex = -1;
  if (presetArg.empty()) {
    presetIndex = place > 0 ? -1 : 0;
  } else if (!ParseNumber(presetArg, presetIndex)) {
    // ParseNumber may have stored leading digits, 3 for a name such as "3lanes", so the index is
    // reset before the search. Among presets of the same name the last one wins, and a name made
    // only of digits is read as an index.
    presetIndex = -1;
    for (size_t i = 0; i < presets.size(); ++i)
      if (presets[i].name == presetArg) presetIndex = int(i);
    if (presetIndex < 0) return BadArgument("levelgen", "no generator preset is named '" + presetArg + "'");
  } else if (presetIndex < 0 || presetIndex >= int(presets.size())) {
    return BadArgument("levelgen", "--preset " + presetArg + " is outside the generator presets (0 to " +
                                       std::to_string(presets.size() - 1) + ")");
  }

  // One generator of random numbers serves the whole run, so the second level depends on the draws
  // of the first. The same content, seed and options give the same levels again.
  Random random(seed);
  std::vector<Level> levels;
  if (place > 0) {
    std::vector<int> presetOf;
    for (int k = 0; k < count; ++k) {
      // The presets of all places are settled before any draft is made, so a place without one
      // fails before time is spent on the others.
      int p = presetIndex >= 0 ? presetIndex : LevelGenerator::PresetFor(presets, place + k);
      if (p < 0)
        return BadArgument("levelgen", "no generator preset is for level " + std::to_string(place + k) +
                                           " (forLevels in " + ContentLoader::GENERATOR_FILE + "); name one with --preset");
      presetOf.push_back(p);
    }
    std::string error;
    if (!ProveDrafts(loaded, rules, presetOf, place, random, tries, levels, error)) {
      std::fprintf(stderr, "squish-run levelgen: %s\n", error.c_str());
      return 1;
    }
  } else {
    LevelGenerator generator(&db);
    for (int i = 0; i < count; ++i) {
      Level level;
      std::string error;
      // Leaves without printing the levels already made, so a failed run writes no partial JSON.
      if (!generator.Generate(presets[size_t(presetIndex)], random, level, error)) {
        std::fprintf(stderr, "squish-run levelgen: preset '%s': %s\n", presets[size_t(presetIndex)].name.c_str(), error.c_str());
        return 1;
      }
      levels.push_back(std::move(level));
    }
  }
  std::fputs(ContentLoader::LevelsToJson(levels).c_str(), stdout);
  return 0;
}
