// squish-run validate's proof on small content folders of our own: the players who hold an extreme
// shape, the worlds' lines and rules, the rule on where a wall kind first appears, and the rules
// file that switches them on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ProofWalls.h"
#include "app/LevelProof.h"
#include "runners/RunnerTestKit.h"

namespace {

namespace fs = std::filesystem;
using runners_test::BlockJson;
using runners_test::ContentFolder;
using runners_test::LevelJson;
using runners_test::LevelsJson;

std::string Walls(Wall w, int count = 1) { return runners_test::WallsJson(int(w), count); }
const std::string S = BlockJson("STRAIGHT_LINE");
const std::string RAILS = BlockJson("RAILS");

std::string Level(const std::string& type, std::vector<std::string> blocks) {
  blocks.insert(blocks.begin(), BlockJson("START"));
  blocks.push_back(BlockJson("FINISH"));
  return LevelJson(type, blocks);
}
std::string Chase(const std::vector<std::string>& blocks) { return Level("JELLY_RUSH", blocks); }
std::string Rush(const std::vector<std::string>& blocks) { return Level("GEM_RUSH", blocks); }

// The rules of rules.json before the later ones, each as lax as it goes, so a test switches on
// only the rule it is about.
nlohmann::json LaxRules() {
  return {{"playerModel",
           {{"reaction", 0.3}, {"strokePixels", 200}, {"strokeTime", 0.1}, {"strokeError", 0.15},
            {"sightDistance", 40}, {"seed", 1}}},
          {"twoHitsMissFromLevel", 1000},
          {"idleFallsFromLevel", 1000},
          {"idleFallsPerTenLevels", 0},
          {"shortestWindow", 0.0},
          {"shortestEarlyWindow", 0.0},
          {"earlyLevelsBefore", 1}};
}

nlohmann::json World(const char* name, int first, int last) {
  return {{"name", name}, {"levels", {first, last}}, {"sky", {{"top", "#3D8BEA"}, {"horizon", "#BDE6FF"}}}};
}

// A content folder of the shipped kind with our walls, levels, rules and worlds (none: no file).
struct Proof {
  ContentFolder folder;
  std::string table;
  std::vector<std::string> broken;

  Proof(const std::vector<std::string>& levels, const nlohmann::json& rules,
        const nlohmann::json& worlds = nlohmann::json())
      : folder(LevelsJson(levels)) {
    const fs::path dir = folder.dir();
    std::ofstream(dir / "obstacles.json") << ProofWallsJson();
    std::ofstream(dir / "rules.json") << rules.dump();
    fs::remove(dir / "worlds.json");
    if (!worlds.is_null()) std::ofstream(dir / "worlds.json") << nlohmann::json{{"worlds", worlds}}.dump();
    std::vector<std::string> errors;
    std::shared_ptr<Game::LoadedContent> content = Game::Load(folder.dir(), errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    LevelRules parsed;
    std::vector<ContentProblem> problems;
    EXPECT_TRUE(LoadLevelRules(folder.dir(), parsed, problems));
    for (const ContentProblem& p : problems) ADD_FAILURE() << p.Text();
    if (!content) return;
    std::ostringstream out;
    broken = ProveLevels(content, parsed, out);
    table = out.str();
  }
  bool Says(const std::string& line) const { return table.find(line) != std::string::npos; }
  bool Breaks(const std::string& line) const { return std::find(broken.begin(), broken.end(), line) != broken.end(); }
  // The broken rules whose text holds `part`.
  int BrokenWith(const std::string& part) const {
    return int(std::count_if(broken.begin(), broken.end(),
                             [&](const std::string& b) { return b.find(part) != std::string::npos; }));
  }
  std::string Report() const {
    std::string s = table;
    for (const std::string& b : broken) s += b + "\n";
    return s;
  }
};

// ---- holding one shape ----------------------------------------------------------------------------

// Five blocks of walls the wide shape fits build the turbo that catches the bait: holding that
// shape catches it. The same with walls the tall shape fits. Walls that want each extreme in turn
// and then a middle shape, with rails after them, let neither held shape through.
const std::string WIDE_CATCHES = Chase({S, Walls(OPEN), Walls(FLAT), Walls(OPEN), Walls(FLAT), Walls(OPEN), S, S, S});
const std::string TALL_CATCHES = Chase({S, Walls(OPEN), Walls(TALL), Walls(OPEN), Walls(TALL), Walls(OPEN), S, S, S});
const std::string BOTH_MISS =
    Chase({S, Walls(TALL), Walls(FLAT), Walls(TALL), Walls(FLAT), Walls(MIDDLE), RAILS, S, S});

nlohmann::json HoldRules(double share) {
  nlohmann::json r = LaxRules();
  r["holdFromLevel"] = 2;
  r["holdMissBaitShare"] = share;
  return r;
}

TEST(HeldShapes, EachShapeMustMissTheBaitOnItsShareOfTheBaitLevelsFromTheFirstCountedOne) {
  // Level 1 is before the hold rules; from level 2 each shape catches one bait of three.
  const std::vector<std::string> levels{WIDE_CATCHES, BOTH_MISS, WIDE_CATCHES, TALL_CATCHES};
  Proof lax(levels, HoldRules(0.6));
  EXPECT_EQ(lax.BrokenWith("holding the"), 0) << lax.Report();
  EXPECT_TRUE(lax.Says("\nhold wide: misses the bait on 2 of 3 bait levels from level 2\n")) << lax.Report();
  EXPECT_TRUE(lax.Says("\nhold tall: misses the bait on 2 of 3 bait levels from level 2\n")) << lax.Report();
  EXPECT_TRUE(lax.Says("\nhold tall: falls on 1 of 1 rail levels from level 2\n")) << lax.Report();
  // What each did, in its own column, with the bait.
  EXPECT_TRUE(lax.Says("hold wide                  hold tall                  window\n")) << lax.Report();
  EXPECT_TRUE(lax.Says("finished, 0 hits, caught   finished, 2 hits, missed")) << lax.Report();
  EXPECT_TRUE(lax.Says("finished, 3 hits, missed   falls, 3 hits, missed")) << lax.Report();

  Proof strict(levels, HoldRules(0.7));
  const std::string rule = " bait levels from level 2; each held shape must miss it on at least 70% of them";
  EXPECT_TRUE(strict.Breaks("levels[2]: level 3: holding the wide shape from the start catches the bait, and that "
                            "shape misses it on only 2 of 3" + rule))
      << strict.Report();
  EXPECT_TRUE(strict.Breaks("levels[3]: level 4: holding the tall shape from the start catches the bait, and that "
                            "shape misses it on only 2 of 3" + rule))
      << strict.Report();
  EXPECT_EQ(strict.BrokenWith("holding the"), 2) << "level 1 comes before the hold rules\n" << strict.Report();

  // A rules file without them checks neither.
  Proof off(levels, LaxRules());
  EXPECT_EQ(off.BrokenWith("holding the"), 0) << off.Report();
  EXPECT_TRUE(off.Says("\nhold wide: misses the bait on 2 of 4 bait levels from level 1\n")) << off.Report();
}

// ---- the worlds -----------------------------------------------------------------------------------

// Gem rushes with one reaction window each, from long to short: a tall slot and a flat one far
// apart; three walls that ask for a new shape each; rails right after two or five tall slots met
// with turbo.
const std::string LONG = Rush({S, Walls(TALL), S, S, S, S, S, Walls(FLAT), S});
const std::string MIDDLING = Rush({S, Walls(MIDDLE), Walls(TALL), Walls(FLAT), S});
const std::string SHORT =
    Rush({S, Walls(OPEN), Walls(OPEN), Walls(OPEN), Walls(OPEN), Walls(TALL, 2), RAILS, S});
const std::string SHORTEST =
    Rush({S, Walls(OPEN), Walls(OPEN), Walls(OPEN), Walls(OPEN), Walls(TALL, 5), RAILS, S, S});

nlohmann::json WorldRules() {
  nlohmann::json r = LaxRules();
  r["worldWindowsFall"] = true;
  r["lastWorldMedianWindow"] = 0.4;
  return r;
}

const nlohmann::json THREE_WORLDS = {World("Hills", 0, 1), World("Caves", 2, 3), World("Deep", 4, 5)};

TEST(Worlds, EachHasALineOfItsLevelsMedianWindowAndWhatIsNewInIt) {
  Proof p({LONG, MIDDLING, SHORT, SHORTEST}, WorldRules(), THREE_WORLDS);
  EXPECT_TRUE(p.broken.empty()) << p.Report();
  EXPECT_TRUE(p.Says("\nworld Hills: levels 1-2, median window 1.93 s; new walls: TALL, FLAT, MIDDLE; new blocks: "
                     "none\n"))
      << p.Report();
  EXPECT_TRUE(p.Says("\nworld Caves: levels 3-4, median window 0.28 s; new walls: OPEN; new blocks: 2 WALLS IN A "
                     "ROW, RAILS, RAILS RIGHT AFTER A TALL WALL, 5 WALLS IN A ROW\n"))
      << p.Report();
  EXPECT_TRUE(p.Says("\nworld Deep: no levels yet\n")) << p.Report();
  // The world column.
  EXPECT_TRUE(p.Says("\n    2  Hills  GEM_RUSH ")) << p.Report();
  EXPECT_TRUE(p.Says("\n    3  Caves  GEM_RUSH ")) << p.Report();
}

TEST(Worlds, MedianWindowsMustFallFromWorldToWorldAndEndShortEnough) {
  // The hard world first.
  Proof p({SHORT, SHORTEST, LONG, MIDDLING}, WorldRules(), THREE_WORLDS);
  EXPECT_TRUE(p.Breaks("levels[2]: level 3: world Caves's median reaction window is 1.93 s, not shorter than world "
                       "Hills's 0.28 s; each world's median must be shorter than the one before"))
      << p.Report();
  EXPECT_TRUE(p.Breaks("levels[2]: level 3: world Caves, the last, has a median reaction window of 1.93 s; the last "
                       "world's must be at most 0.40 s"))
      << p.Report();
  EXPECT_EQ(p.broken.size(), 2u) << p.Report();

  // Without worlds.json every level is in one world, the last.
  Proof one({SHORT, SHORTEST, LONG, MIDDLING}, WorldRules());
  EXPECT_TRUE(one.Says("\nworld Default: levels 1-4, median window 0.84 s; ")) << one.Report();
  EXPECT_TRUE(one.Breaks("levels[0]: level 1: world Default, the last, has a median reaction window of 0.84 s; the "
                         "last world's must be at most 0.40 s"))
      << one.Report();
  EXPECT_EQ(one.broken.size(), 1u) << one.Report();

  // An older rules file asks neither.
  Proof off({SHORT, SHORTEST, LONG, MIDDLING}, LaxRules(), THREE_WORLDS);
  EXPECT_TRUE(off.broken.empty()) << off.Report();
}

// ---- where a wall kind first appears -------------------------------------------------------------

// A tall slot first met right after rails, at speed.
const std::string TALL_AFTER_RAILS =
    Rush({S, Walls(OPEN), Walls(OPEN), Walls(OPEN), Walls(OPEN), RAILS, Walls(TALL), S});

TEST(NewWalls, AWallKindsFirstAppearanceMustLeaveTimeToReact) {
  nlohmann::json rules = LaxRules();
  rules["newWallWindow"] = 0.6;
  Proof hard({TALL_AFTER_RAILS, LONG}, rules);
  EXPECT_TRUE(hard.Breaks("levels[0]: level 1: wall TALL, new to the list here, leaves 0.45 s to react in block 7; a "
                          "wall kind's first appearance must leave at least 0.60 s"))
      << hard.Report();
  EXPECT_EQ(hard.broken.size(), 1u) << hard.Report();
  // Met first far ahead, and only later in the hard place.
  Proof easy({LONG, TALL_AFTER_RAILS}, rules);
  EXPECT_TRUE(easy.broken.empty()) << easy.Report();
  EXPECT_TRUE(easy.Says("\nwall kinds: 3 in the list, the shortest window at a first appearance 2.52 s (wall FLAT, "
                        "level 1)\n"))
      << easy.Report();
  // Off in an older rules file.
  Proof off({TALL_AFTER_RAILS, LONG}, LaxRules());
  EXPECT_TRUE(off.broken.empty()) << off.Report();
}

// ---- rules.json --------------------------------------------------------------------------------------

struct RulesFile : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("squish-rules-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  bool Load(const nlohmann::json& rules, LevelRules& out, std::vector<ContentProblem>& problems) {
    std::ofstream(dir / "rules.json") << rules.dump();
    return LoadLevelRules(dir.string(), out, problems);
  }
};

TEST_F(RulesFile, AFileWithoutTheLaterRulesLoadsWithThemOff) {
  LevelRules rules;
  std::vector<ContentProblem> problems;
  ASSERT_TRUE(Load(LaxRules(), rules, problems));
  EXPECT_FALSE(rules.holdFromLevel);
  EXPECT_FALSE(rules.holdMissBaitShare);
  EXPECT_FALSE(rules.worldWindowsFall);
  EXPECT_FALSE(rules.lastWorldMedianWindow);
  EXPECT_FALSE(rules.newWallWindow);

  nlohmann::json all = LaxRules();
  all.update({{"holdFromLevel", 4}, {"holdMissBaitShare", 0.9}, {"worldWindowsFall", true},
              {"lastWorldMedianWindow", 0.4}, {"newWallWindow", 0.6}});
  ASSERT_TRUE(Load(all, rules, problems));
  EXPECT_EQ(rules.holdFromLevel, 4);
  EXPECT_FLOAT_EQ(rules.holdMissBaitShare.value_or(0.0f), 0.9f);
  EXPECT_TRUE(rules.worldWindowsFall);
  EXPECT_FLOAT_EQ(rules.lastWorldMedianWindow.value_or(0.0f), 0.4f);
  EXPECT_FLOAT_EQ(rules.newWallWindow.value_or(0.0f), 0.6f);
}

TEST_F(RulesFile, ABrokenValueOfALaterRuleIsNamedByFileAndKey) {
  const struct {
    nlohmann::json change;
    std::string problem;
  } cases[] = {
      {{{"holdFromLevel", "four"}}, "holdFromLevel: expected an integer, found a string"},
      {{{"holdFromLevel", 0}, {"holdMissBaitShare", 0.9}}, "holdFromLevel: 0 must be between 1 and 100000"},
      {{{"holdFromLevel", 4}, {"holdMissBaitShare", 1.5}}, "holdMissBaitShare: 1.5 must be between 0 and 1"},
      {{{"holdMissBaitShare", 0.9}}, "holdMissBaitShare: needs holdFromLevel, the level the hold rules count from"},
      {{{"worldWindowsFall", 1}}, "worldWindowsFall: expected true or false, found an integer"},
      {{{"lastWorldMedianWindow", "0.4"}}, "lastWorldMedianWindow: expected a number, found a string"},
      {{{"newWallWindow", -0.5}}, "newWallWindow: -0.5 must be between 0 and 10"},
  };
  for (const auto& c : cases) {
    nlohmann::json rules = LaxRules();
    rules.update(c.change);
    LevelRules out;
    std::vector<ContentProblem> problems;
    EXPECT_FALSE(Load(rules, out, problems)) << c.change;
    ASSERT_EQ(problems.size(), 1u) << c.change;
    const std::string text = problems[0].Text();
    EXPECT_EQ(text.rfind((dir / "rules.json").string() + ": " + c.problem, 0), 0u) << text;
  }
}

// ---- a run that gets nowhere --------------------------------------------------------------------------

TEST(StallWatch, OnlyACharacterHeldInOnePlaceStalls) {
  const struct {
    const char* name;
    std::function<Vec3(double)> at;  // where the character is at a time
    bool stalls;
  } cases[] = {
      {"running on", [](double t) { return Vec3(0.0f, 0.0f, float(10.0 * t)); }, false},
      {"held fast", [](double) { return Vec3(0.0f, -0.1f, 64.5f); }, true},
      {"shaking where it is", [](double t) { return Vec3(0.0f, 0.0f, 64.5f + 0.3f * float(std::sin(20.0 * t))); }, true},
      {"bouncing off a wall again and again", [](double t) { return Vec3(0.0f, 0.0f, 40.0f - 2.5f * float(std::fmod(t, 1.0))); }, false},
      {"creeping on", [](double t) { return Vec3(0.0f, 0.0f, float(0.5 * t)); }, false},
  };
  for (const auto& c : cases) {
    StallWatch watch;
    bool stalled = false;
    double when = 0.0;
    for (double t = 0.0; t < 10.0 && !stalled; t += 1.0 / 60.0) {
      stalled = watch.Stalled(t, c.at(t));
      when = t;
    }
    EXPECT_EQ(stalled, c.stalls) << c.name;
    if (c.stalls) {
      EXPECT_NEAR(when, StallWatch::SECONDS, 0.05) << c.name;
    }
  }
}

}  // namespace
