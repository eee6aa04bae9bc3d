// squish-run levelgen --for N: a level made for a place in the list, proved there before it is
// printed. Whether validate then accepts it at that place is asked of validate's own proof.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "ProofWalls.h"
#include "app/LevelProof.h"
#include "level/ContentLoader.h"
#include "level/LevelGenerator.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("squish_levelgen_for_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A copy of the shipped content; the world rules are over whole worlds, which one level is not.
fs::path Content(const std::string& name) {
  fs::path dir = Scratch() / name;
  fs::remove_all(dir);
  fs::copy(SQUISH_RUN_ASSETS, dir, fs::copy_options::recursive);
  nlohmann::json rules = nlohmann::json::parse(SlurpFile(dir / "rules.json"));
  rules.erase("worldWindowsFall");
  rules.erase("lastWorldMedianWindow");
  std::ofstream(dir / "rules.json") << rules.dump();
  return dir;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// validate's proof of the folder's levels: the broken rules that name level `number`.
std::vector<std::string> BrokenAt(const fs::path& dir, int number) {
  std::vector<std::string> errors;
  std::shared_ptr<Game::LoadedContent> content = Game::Load(dir.string(), errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  LevelRules rules;
  std::vector<ContentProblem> problems;
  EXPECT_TRUE(LoadLevelRules(dir.string(), rules, problems));
  if (!content) return {"the content does not load"};
  std::ostringstream table;
  std::vector<std::string> at;
  const std::string prefix = "levels[" + std::to_string(number - 1) + "]: level " + std::to_string(number) + ": ";
  for (const std::string& b : ProveLevels(content, rules, table))
    if (b.rfind(prefix, 0) == 0) at.push_back(b);
  return at;
}

// Read when the cases are laid out, before any test runs: a shipped content that does not load
// has no presets here, and the shipped-content tests say why.
int ShippedPresets() {
  GameContent content;
  ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content);
  return int(content.levelDatabase.generatorPresets.size());
}

// Short gem rushes without walls for the places before the one a level is made for: quick to
// play, and no wall kind in them, so every wall of the level is new to the list.
std::string Fillers(int count) {
  nlohmann::json levels = nlohmann::json::array();
  for (int i = 0; i < count; ++i)
    levels.push_back({{"type", "GEM_RUSH"}, {"baitID", 0},
                      {"blocks", {{{"type", "START"}}, {{"type", "STRAIGHT_LINE"}}, {{"type", "FINISH"}}}}});
  return nlohmann::json{{"levels", levels}}.dump();
}

struct ForPlace : ::testing::TestWithParam<int> {
  static void TearDownTestSuite() { fs::remove_all(Scratch()); }
};

TEST_P(ForPlace, EveryShippedPresetGivesALevelValidateAcceptsAtPlacesOneAndFifty) {
  const int preset = GetParam();
  for (int place : {1, 50}) {
    SCOPED_TRACE("preset " + std::to_string(preset) + ", level " + std::to_string(place));
    fs::path dir = Content("preset" + std::to_string(preset) + "_" + std::to_string(place));
    if (place > 1) std::ofstream(dir / "levels.json") << Fillers(place - 1);  // for 1, the shipped ones come after
    ProgramResult made = RunProgram("levelgen --preset " + std::to_string(preset) + " --for " + std::to_string(place) +
                                    " --seed 3 --content " + Quote(dir));
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    nlohmann::json level = nlohmann::json::parse(made.out)["levels"];
    ASSERT_EQ(level.size(), 1u);
    nlohmann::json list{{"levels", nlohmann::json::array()}};
    if (place > 1) list = nlohmann::json::parse(Fillers(place - 1));
    list["levels"].push_back(level[0]);
    std::ofstream(dir / "levels.json") << list.dump();
    std::vector<std::string> broken = BrokenAt(dir, place);
    EXPECT_TRUE(broken.empty()) << broken.front();
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedPresets, ForPlace, ::testing::Range(0, ShippedPresets()));

TEST(LevelgenFor, WithoutAPresetTakesTheOneForThePlaceAndRepeatsItself) {
  // Lessons for the first places, a gem rush after each group of three chases.
  ProgramResult a = RunProgram("levelgen --for 3 --count 2 --seed 5");
  ASSERT_EQ(a.code, 0) << a.err;
  nlohmann::json levels = nlohmann::json::parse(a.out)["levels"];
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0]["type"], "JELLY_RUSH");
  EXPECT_EQ(levels[1]["type"], "GEM_RUSH");
  EXPECT_EQ(RunProgram("levelgen --for 3 --count 2 --seed 5").out, a.out);
}

TEST(LevelgenFor, GivesUpWithTheRuleTheLastDraftBroke) {
  // Every wall a tall slot, which asks for a squeeze, and no reaction window may be that short.
  fs::path dir = Content("impossible");
  std::ofstream(dir / "obstacles.json") << TallSlotsOnlyJson();
  std::ofstream(dir / "levels.json") << Fillers(1);
  nlohmann::json rules = nlohmann::json::parse(SlurpFile(dir / "rules.json"));
  rules["shortestWindow"] = 9.0;
  rules["earlyLevelsBefore"] = 1;
  std::ofstream(dir / "rules.json") << rules.dump();
  ProgramResult r = RunProgram("levelgen --preset lessons --for 2 --tries 3 --content " + Quote(dir));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("squish-run levelgen: no level from preset 'lessons' kept the rules of rules.json at level 2 "
                        "in 3 tries (the last: wall TALL in block ",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find(" to react; every level needs at least 9.00 s); try another --seed, another --preset or more "
                       "--tries\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(LevelgenFor, BadArgumentsGiveOneLineAndExitTwo) {
  fs::path dir = Content("no-places");
  nlohmann::json generator = nlohmann::json::parse(SlurpFile(dir / "generator.json"));
  for (auto& p : generator["generatorPresets"]) {
    p.erase("forLevels");
    p.erase("every");
  }
  std::ofstream(dir / "generator.json") << generator.dump();
  const struct {
    std::string args, says;
  } cases[] = {
      {"levelgen --for 0", "squish-run levelgen: --for needs a level number from 1 to 1000, got '0'"},
      {"levelgen --for x", "--for needs a level number from 1 to 1000, got 'x'"},
      {"levelgen --for 999 --count 5", "--for 999 --count 5 goes past level 1000"},
      {"levelgen --tries 5", "--tries counts the drafts of --for; give --for too"},
      {"levelgen --for 2 --tries 0", "--tries needs a whole number from 1 to 100000, got '0'"},
      {"levelgen --for 2 --content " + Quote(dir),
       "no generator preset is for level 2 (forLevels in generator.json); name one with --preset"},
  };
  for (const auto& c : cases) {
    ProgramResult r = RunProgram(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

// ---- which preset a place takes -------------------------------------------------------------------

TEST(GeneratorPlaces, APresetThatTakesEveryFewPlacesComesBeforeTheRanges) {
  std::vector<LevelGeneratorPreset> presets(4);
  presets[0].forFirst = 1, presets[0].forLast = 3;                            // lessons
  presets[1].forFirst = 4, presets[1].forLast = 1000, presets[1].forEvery = 4;  // a gem rush every fourth
  presets[2].forFirst = 5, presets[2].forLast = 19;                           // the next part
  presets[3].forFirst = 21, presets[3].forLast = 30;                          // and the one after, to 30
  const std::pair<int, int> cases[] = {{1, 0}, {3, 0}, {4, 1}, {5, 2}, {8, 1}, {16, 1}, {19, 2},
                                       {20, 1}, {21, 3}, {30, 3}, {31, -1}, {32, 1}};
  for (auto [place, preset] : cases) EXPECT_EQ(LevelGenerator::PresetFor(presets, place), preset) << "level " << place;
  // Presets written before places are for none.
  EXPECT_EQ(LevelGenerator::PresetFor(std::vector<LevelGeneratorPreset>(2), 1), -1);
}

TEST(GeneratorPlaces, ABrokenPlaceIsNamedByFileAndPath) {
  const struct {
    nlohmann::json change;
    std::string problem;
  } cases[] = {
      {{{"forLevels", 4}}, "generatorPresets[0].forLevels: expected [first, last] level numbers, counted from 1, found an integer"},
      {{{"forLevels", {7, 5}}}, "generatorPresets[0].forLevels: [7, 5] is not a range; the first level comes first"},
      {{{"forLevels", {0, 5}}}, "generatorPresets[0].forLevels[0]: 0 must be between 1 and 1000"},
      {{{"every", 4}}, "generatorPresets[0].every: needs forLevels, the places it counts through"},
      {{{"forLevels", {4, 100}}, {"every", 0}}, "generatorPresets[0].every: 0 must be between 1 and 1000"},
  };
  for (const auto& c : cases) {
    nlohmann::json generator = nlohmann::json::parse(SlurpFile(fs::path(SQUISH_RUN_ASSETS) / "generator.json"));
    nlohmann::json& first = generator["generatorPresets"][0];
    first.erase("forLevels");
    first.erase("every");
    first.update(c.change);
    std::map<std::string, std::string> texts;
    for (const char* name : ContentLoader::FILES) texts[name] = SlurpFile(fs::path(SQUISH_RUN_ASSETS) / name);
    texts[ContentLoader::GENERATOR_FILE] = generator.dump();
    GameContent content;
    std::vector<ContentProblem> problems = ContentLoader::LoadTexts(texts, content);
    ASSERT_EQ(problems.size(), 1u) << c.change;
    EXPECT_EQ(problems[0].Text(), "generator.json: " + c.problem);
  }
}

}  // namespace
