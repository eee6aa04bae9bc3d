// The validate and levelgen subcommands, run as the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "level/ContentLoader.h"

namespace fs = std::filesystem;

namespace {

using Result = ProgramResult;

// The process id in the name keeps test programs that run side by side out of each other's files.
// Creating a folder that is already there is no error, so every call, the one in TearDownTestSuite
// included, gives the same path.
fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("squish_commands_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A copy of the shipped content with one level file of our own.
fs::path ContentWithLevels(const std::string& levels) {
  // Each call hands out the same folder and empties it first, so a path from an earlier call now
  // shows the newer content. A test that needs two contents has to finish with the first before it
  // asks for the second.
  fs::path dir = Scratch() / "content";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Only files directly in the assets folder are copied; its subfolders are left out.
  for (const auto& e : fs::directory_iterator(SQUISH_RUN_ASSETS))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  // Opening the stream cuts the copied levels.json to nothing before the new text goes in. The
  // unnamed stream closes at the end of the statement, so the text is on disk before a program is
  // started on it.
  std::ofstream(dir / "levels.json") << levels;
  return dir;
}

class ContentCommands : public ::testing::Test {
 protected:
  // Runs once, after the last test of the suite, because the tests share one scratch folder within
  // a process.
  static void TearDownTestSuite() { fs::remove_all(Scratch()); }
};

}  // namespace

TEST_F(ContentCommands, ValidateOnTheShippedContentPrintsASummary) {
  Result r = RunProgram("validate");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level  type        bait  blocks  walls  gems"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gems on all levels:"), std::string::npos) << r.out;
  // The line break in front pins the text to the start of a line. Only the first two worlds and,
  // below, the last are spelled out, so the worlds between can be renamed without touching this
  // test.
  EXPECT_NE(r.out.find("\nworlds:           5: Meadow (levels 1 to 20), Sunset (levels 21 to 40), "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", Candy (levels 81 to 100 and on)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// The first fifteen shipped levels, with some of them replaced.
std::string ShippedLevelsWith(const std::map<int, std::string>& replaced) {
  // The keys of the map count levels from 1 while the array counts from 0: key 5 replaces
  // levels[4]. A replacement has to be valid JSON by itself, or the parse throws.
  nlohmann::json shipped = nlohmann::json::parse(SlurpFile(fs::path(SQUISH_RUN_ASSETS) / "levels.json"));
  nlohmann::json levels = nlohmann::json::array();
  for (int i = 0; i < 15; ++i)
    levels.push_back(replaced.count(i + 1) ? nlohmann::json::parse(replaced.at(i + 1)) : shipped["levels"][size_t(i)]);
  return nlohmann::json{{"levels", levels}}.dump();
}

// The rules file as it was before the hold, world and new-wall rules: levels made for it still
// load and are checked by the rules it has.
fs::path WithRulesOfBefore(const fs::path& dir) {
  nlohmann::json rules = nlohmann::json::parse(SlurpFile(dir / "rules.json"));
  for (const char* key : {"holdFromLevel", "holdMissBaitShare", "worldWindowsFall", "lastWorldMedianWindow",
                          "newWallWindow", "_hold", "_worlds", "_newWall"})
    rules.erase(key);
  // The same file is read and written, so it must be parsed completely before this stream opens
  // and empties it.
  std::ofstream(dir / "rules.json") << rules.dump();
  return dir;
}

TEST_F(ContentCommands, ValidateNamesTheLevelAndTheRuleABrokenLevelBreaks) {
  // The unchanged levels have to pass first: that shows that the problems found further down come
  // from the replaced levels and not from the shortened rules. This run also has to end before
  // ContentWithLevels is called again, as that empties the folder.
  Result good = RunProgram("validate '" + WithRulesOfBefore(ContentWithLevels(ShippedLevelsWith({}))).string() + "'");
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("every level keeps the rules of rules.json"), std::string::npos) << good.out;

  const std::string straight = R"({"type": "STRAIGHT_LINE"})";
  auto walls = [](int id, int count) {
    return R"({"type": "STRAIGHT_LINE", "obstacleID": )" + std::to_string(id) + R"(, "ammountOfObstacles": )" +
           std::to_string(count) + "}";
  };
  // START is put in front of the given blocks and so takes index 0. In the tight level the
  // straight block is 1, the four open walls are 2 to 5, the five tall slots are 6 and the rails
  // are 7, which is the "block 7" of the expected message.
  auto level = [](const std::string& type, const std::vector<std::string>& blocks) {
    std::string s = R"({"type": ")" + type + R"(", "baitID": 0, "blocks": [{"type": "START"})";
    for (const std::string& b : blocks) s += ", " + b;
    return s + R"(, {"type": "FINISH"}]})";
  };
  // One wall builds no turbo: the bait runs away.
  std::string uncatchable = level("JELLY_RUSH", {straight, walls(1, 1), straight, straight});
  // Four open walls give turbo 4; the rails right after five tall slots leave 0.15 s to widen.
  std::string tight = level("JELLY_RUSH", {straight, walls(0, 1), walls(0, 1), walls(0, 1), walls(0, 1), walls(5, 5),
                                           R"({"type": "RAILS"})", straight, straight});
  // Walls the start shape fits: a player who never touches the screen gets through.
  std::string idle = level("GEM_RUSH", {straight, walls(0, 1), R"({"type": "TURN_RIGHT"})", walls(4, 1), straight});
  // Levels 7, 8 and 11 let the idle player through as well: level 10 is one too many of ten.
  fs::path dir = WithRulesOfBefore(
      ContentWithLevels(ShippedLevelsWith({{5, uncatchable}, {6, tight}, {7, idle}, {8, idle}, {10, idle}, {11, idle}})));
  Result r = RunProgram("validate '" + dir.string() + "'");
  // Code 1 stands for content with problems; bad arguments give 2.
  EXPECT_EQ(r.code, 1) << r.out;
  std::string f = (dir / "levels.json").string() + ": ";
  // The message holds both ways of counting: levels[4] is the place in the JSON, from 0, and level
  // 5 is the number a player sees, from 1.
  EXPECT_NE(r.out.find(f + "levels[4]: level 5: flawless play does not catch the bait; on every bait level it must\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(f + "levels[5]: level 6: rails in block 7 leaves 0.15 s to react; levels before 20 need at "
                           "least 0.45 s\n"),
            std::string::npos)
      << r.out;
  // Levels 6 to 15 are ten levels. The idle player finishes 7, 8, 10 and 11 of them, so it fails
  // on 10 - 4 = 6, one short of the 7 demanded.
  EXPECT_NE(r.out.find(f + "levels[9]: level 10: the idle player finishes it, and it fails on only 6 of levels 6 to "
                           "15; from level 6 on it must fail on at least 7 of every 10\n"),
            std::string::npos)
      << r.out;
  // The table counts levels from 1, as the game's caption does.
  EXPECT_NE(r.out.find("\n   10  Meadow  GEM_RUSH    finished, 0 hits    finished, 0 hits    -       -         finishes"),
            std::string::npos)
      << r.out;
}

TEST_F(ContentCommands, ValidatePrintsEveryProblemAndFails) {
  fs::path dir = ContentWithLevels(R"({"levels": [
    {"type": "JELLY_RUSH", "baitID": 99, "blocks": [{"type": "START"}, {"type": "STRAIGHT_LINE", "obstacleID": 40}]},
    {"type": "GEM_RUSH", "baitID": 0, "blocks": [{"type": "TRAMPLIN"}]}]})");
  Result r = RunProgram("validate '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  GameContent shipped;
  ASSERT_TRUE(ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, shipped).empty());
  // The table sizes are read from the shipped content, so adding a bait or a wall does not break
  // the expected text. The identifiers 99 and 40 must stay beyond the ends of those tables.
  std::string baits = std::to_string(shipped.levelDatabase.baits.size());
  std::string walls = std::to_string(shipped.levelDatabase.obstacles.size());
  std::string f = (dir / "levels.json").string();
  // The whole output is compared, so neither a fifth problem nor a summary table may appear.
  // Problems come in level order, two for each level here.
  EXPECT_EQ(r.out, f + ": levels[0].baitID: 99 is outside baits (" + baits + " entries)\n" + f +
                       ": levels[0].blocks[1].obstacleID: 40 is outside obstacles (" + walls + " entries)\n" + f +
                       ": levels[1].blocks: a level needs at least two blocks, START and one more; found 1\n" + f +
                       ": levels[1].blocks[0].type: the first block must be START, found TRAMPLIN\n"
                       "4 problems found in " + dir.string() + "\n");
}

TEST_F(ContentCommands, ValidateNamesEveryProblemOfTheLevelRulesFile) {
  fs::path dir = ContentWithLevels(SlurpFile(fs::path(SQUISH_RUN_ASSETS) / "levels.json"));
  nlohmann::json rules = nlohmann::json::parse(SlurpFile(dir / "rules.json"));
  rules["playerModel"]["reaction"] = "fast";
  // This misspelt field is added and no existing one is removed, so it gives one problem, not a
  // missing field as well. With the wrong type above that makes the two counted below.
  rules["shortestWindw"] = 0.3;
  std::ofstream(dir / "rules.json") << rules.dump();
  std::string f = (dir / "rules.json").string();
  Result r = RunProgram("validate '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(f + ": shortestWindw: unknown field"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(f + ": playerModel.reaction: expected a number, found a string\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 problems found in " + dir.string()), std::string::npos) << r.out;

  // Last step, since it takes away the file the checks above need. A folder without rules.json
  // fails validation too.
  fs::remove(dir / "rules.json");
  r = RunProgram("validate '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(f + ": missing or unreadable"), std::string::npos) << r.out;
}

TEST_F(ContentCommands, BadArgumentsGiveOneLineAndExitTwo) {
  const char* cases[] = {
      "validate /no/such/folder",   "validate a b",          "validate --strict",
      "levelgen --preset 99",       "levelgen --preset nope", "levelgen --seed -3",
      "levelgen --seed 1x",         "levelgen --count 0",     "levelgen --count",
      "levelgen --colour red",      "levelgen --content /no/such/folder",
  };
  for (const char* args : cases) {
    Result r = RunProgram(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    // One line break means one message that is properly ended, with no usage text after it.
    // Standard output stays empty, so a caller who redirects it gets no half-made levels.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST_F(ContentCommands, LevelgenIsRepeatableAndPrintsLevelsToAdd) {
  Result a = RunProgram("levelgen --preset 2 --seed 9 --count 3");
  Result b = RunProgram("levelgen --preset 2 --seed 9 --count 3");
  Result c = RunProgram("levelgen --preset 2 --seed 10 --count 3");
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // A different seed must change the levels; without this check a generator that ignored its seed
  // would pass the comparison above.
  EXPECT_NE(a.out, c.out);
  nlohmann::json j = nlohmann::json::parse(a.out);
  ASSERT_EQ(j["levels"].size(), 3u);
  // The printed levels are a level list of their own that loads without a problem (whether they
  // keep the level rules is for the plays to tell).
  fs::path dir = ContentWithLevels(a.out);
  Result v = RunProgram("validate '" + dir.string() + "'");
  EXPECT_NE(v.out.find(": no problems found"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("player model: finishes"), std::string::npos) << v.out;

  // A preset can be chosen by name as well as by index; the inner quotes keep the two words one
  // argument.
  Result byName = RunProgram("levelgen --preset 'gem rush' --seed 4");
  ASSERT_EQ(byName.code, 0) << byName.err;
  EXPECT_EQ(nlohmann::json::parse(byName.out)["levels"][0]["type"], "GEM_RUSH");
}

TEST_F(ContentCommands, LevelgenRefusesBrokenContent) {
  fs::path dir = ContentWithLevels("{\"levels\": 1}");
  Result r = RunProgram("levelgen --content '" + dir.string() + "'");
  // The folder can be opened and its content is at fault, so the code is 1, unlike the 2 for a
  // folder that does not exist.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("levels: expected an array, found an integer"), std::string::npos) << r.err;
}
