// The validate and levelgen subcommands, run as the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "level/ContentLoader.h"

namespace fs = std::filesystem;

namespace {

using Result = ProgramResult;

fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("squish_commands_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A copy of the shipped content with one level file of our own.
fs::path ContentWithLevels(const std::string& levels) {
  fs::path dir = Scratch() / "content";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(SQUISH_RUN_ASSETS))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  std::ofstream(dir / "levels.json") << levels;
  return dir;
}

class ContentCommands : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove_all(Scratch()); }
};

}  // namespace

TEST_F(ContentCommands, ValidateOnTheShippedContentPrintsASummary) {
  Result r = RunProgram("validate");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level  type        bait  blocks  walls  gems"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gems on all levels:"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(ContentCommands, ValidatePrintsEveryProblemAndFails) {
  fs::path dir = ContentWithLevels(R"({"levels": [
    {"type": "JELLY_RUSH", "baitID": 99, "blocks": [{"type": "START"}, {"type": "STRAIGHT_LINE", "obstacleID": 40}]},
    {"type": "GEM_RUSH", "baitID": 0, "blocks": [{"type": "TRAMPLIN"}]}]})");
  Result r = RunProgram("validate '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  GameContent shipped;
  ASSERT_TRUE(ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, shipped).empty());
  std::string baits = std::to_string(shipped.levelDatabase.baits.size());
  std::string walls = std::to_string(shipped.levelDatabase.obstacles.size());
  std::string f = (dir / "levels.json").string();
  EXPECT_EQ(r.out, f + ": levels[0].baitID: 99 is outside baits (" + baits + " entries)\n" + f +
                       ": levels[0].blocks[1].obstacleID: 40 is outside obstacles (" + walls + " entries)\n" + f +
                       ": levels[1].blocks: a level needs at least two blocks, START and one more; found 1\n" + f +
                       ": levels[1].blocks[0].type: the first block must be START, found TRAMPLIN\n"
                       "4 problems found in " + dir.string() + "\n");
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
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST_F(ContentCommands, LevelgenIsRepeatableAndPrintsLevelsToAdd) {
  Result a = RunProgram("levelgen --preset 2 --seed 9 --count 3");
  Result b = RunProgram("levelgen --preset 2 --seed 9 --count 3");
  Result c = RunProgram("levelgen --preset 2 --seed 10 --count 3");
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
  nlohmann::json j = nlohmann::json::parse(a.out);
  ASSERT_EQ(j["levels"].size(), 3u);
  // The printed levels are a level list of their own that validates.
  fs::path dir = ContentWithLevels(a.out);
  Result v = RunProgram("validate '" + dir.string() + "'");
  EXPECT_EQ(v.code, 0) << v.out;

  Result byName = RunProgram("levelgen --preset 'gem rush' --seed 4");
  ASSERT_EQ(byName.code, 0) << byName.err;
  EXPECT_EQ(nlohmann::json::parse(byName.out)["levels"][0]["type"], "GEM_RUSH");
}

TEST_F(ContentCommands, LevelgenRefusesBrokenContent) {
  fs::path dir = ContentWithLevels("{\"levels\": 1}");
  Result r = RunProgram("levelgen --content '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("levels: expected an array, found an integer"), std::string::npos) << r.err;
}
