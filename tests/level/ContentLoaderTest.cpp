/*
 * Checks that the content JSON either loads into the game's records or is refused with exact
 * messages and no levels loaded. Most tests take the small set from ValidFiles, change a value,
 * turn the files to text with Texts and compare the lines from Problems, joined by Join, with the
 * expected ones. Faults that parsed JSON cannot hold, such as a key given twice, are put in as raw
 * text. Tests on ContentFolder work on a copy of the shipped assets on disk. Many messages are
 * compared whole, so a new wording in the loader has to be carried over here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "app/LevelProof.h"
#include "level/ContentLoader.h"
#include "level/LevelGenerator.h"
#include "platform/audio/AudioSettings.h"
#include "platform/core/JsonCheck.h"
#include "platform/core/Random.h"
#include "platform/services/AdSettingsLoader.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/ui/Contrast.h"

namespace {

using Json = nlohmann::json;
using Files = std::map<std::string, Json>;

// A wall open in column 7 from row 5 down and at the bait point (2, 3).
Json WallRows() {
  // The grid is 15 rows of 15 cells, '#' solid and '.' open. Both walls of ValidFiles use it, and
  // each bait point must fall on an open cell: (2, 3) is the single hole in row 3, and (7, 14) is
  // the lowest cell of the slot in column 7.
  Json rows = Json::array();
  for (int r = 0; r < 15; ++r) {
    std::string row(15, '#');
    if (r >= 5) row[7] = '.';
    if (r == 3) row[2] = '.';
    rows.push_back(row);
  }
  return rows;
}

// The fields mix the accepted ways to write a colour: six hex digits, eight hex digits, three
// numbers and four numbers. Alpha is 1 in all of them, given or left out, because a theme with any
// other alpha is refused.
Json Preset(const char* name) {
  return {{"name", name},
          {"backgroundStart", "#102030"},
          {"backgroundFinish", {0.5, 0.25, 1.0}},
          {"platformBody", "#FFFFFF"},
          {"platformSurface", "#000000"},
          {"obstacleBody", "#FF0000FF"},
          {"obstacleSurface", "#00FF00"},
          {"railBody", "#0000FF"},
          {"railSurface", "#808080"},
          {"railPart", {1, 1, 1, 1}}};
}

// The smallest content that loads without a problem.
Files ValidFiles() {
  // The broken cases address values in here by index and their messages quote the table sizes,
  // such as "2 entries". Adding, removing or moving an entry therefore changes expected texts
  // further down. Each call builds a new set, so a test may edit its own freely.
  Files f;
  f["levels.json"] = Json::parse(R"({"levels": [
    {"type": "JELLY_RUSH", "baitID": 1, "blocks": [
      {"type": "START"},
      {"type": "STRAIGHT_LINE", "gemPatternID": 0},
      {"type": "TURN_RIGHT"},
      {"type": "STRAIGHT_LINE", "obstacleID": 1},
      {"type": "STRAIGHT_LINE", "obstacleID": 0, "ammountOfObstacles": 3},
      {"type": "FINISH"}]},
    {"type": "GEM_RUSH", "baitID": 0, "blocks": [{"type": "START"}, {"type": "STRAIGHT_LINE"}]}]})");
  // The field "_shape" is no field of a wall; its leading underscore marks it as a note, and it
  // has to load without a problem.
  f["obstacles.json"] = {{"obstacles",
                          {{{"name", "POLE"}, {"baitPoint", {2, 3}}, {"rows", WallRows()}},
                           {{"name", "GAP"}, {"baitPoint", {7, 14}}, {"rows", WallRows()}, {"_shape", "thin"}}}}};
  f["gems.json"] = Json::parse(R"({"gemPatterns": [{"name": "LINE", "gems": [[0, 0, 0], [2, 1, 3]]}]})");
  f["baits.json"] = Json::parse(R"({"baits": [
    {"name": "Cherry", "prefab": "bait_cherry", "texture": "cherry", "lockedTexture": "cherry_locked"},
    {"name": "Lemon", "prefab": "bait_lemon", "texture": "lemon", "lockedTexture": "lemon_locked"}]})");
  f["presets.json"] = {{"defaultPreset", Preset("Default")},
                       {"turboPreset", Preset("Turbo")},
                       {"gemRushPreset", Preset("Gems")},
                       {"colorPresets", {Preset("One")}}};
  f["skins.json"] = Json::parse(R"({"skinGroups": ["A", "B"], "skinGroupCosts": [100, 200], "skins": [
    {"name": "Mint", "prefab": "skin_mint", "color": "#00FF80", "group": "A"},
    {"name": "Plum", "prefab": "skin_plum", "color": [0.5, 0, 0.5], "group": "B"}]})");
  f["settings.json"] = Json::parse(R"({"basicGemsAmount": 50, "adsReward": 40, "adsRewardMultiplier": 3,
    "baitReward": 40, "megaBaitReward": 120, "missedBaitAdReward": 20})");
  // The chances of turns, the three kinds of rails and trampolines share one draw: 0.2 + 0.1 + 0.1
  // + 0.1 + 0.1 = 0.6. The broken case that raises turnChance to 0.8 thus reaches 1.2 and is
  // refused. The obstacle and gem chances are not part of that sum.
  f["generator.json"] = Json::parse(R"({"generatorPresets": [{"name": "easy", "levelType": "JELLY_RUSH",
    "amountOfBlocks": 9, "turnChance": 0.2, "obstacleChance": 0.5, "railsChance": 0.1, "ascendingRailsChance": 0.1,
    "descendingRailsChance": 0.1, "tramplinChance": 0.1, "multipleObstacleChance": 0.2, "gemPatternChance": 0.5}]})");
  // The ranges join without a gap or an overlap: 0 to 19, 20 to 39, 40 to 59. The first world
  // fills in most of its sky, while the other two leave layers out so that the defaults can be
  // tested.
  f["worlds.json"] = Json::parse(R"({"worlds": [
    {"name": "Meadow", "levels": [0, 19], "sky": {"top": "#3E8EE8", "horizon": [0.75, 0.9, 1],
      "body": {"kind": "SUN", "color": "#FFF1A8", "size": 0.09, "position": [0.78, 0.82]},
      "clouds": {"count": 6, "color": "#FFFFFF"}}},
    {"name": "Sunset", "levels": [20, 39], "sky": {"top": "#5B3A8C", "horizon": "#FF9A5A"}},
    {"name": "Night", "levels": [40, 59], "sky": {"top": "#0A0F2E", "horizon": "#2B3A6B",
      "body": {"kind": "MOON"}, "stars": 120}}]})");
  return f;
}

// Tests edit parsed JSON, but the loader takes text, so this is the last step before a load. A
// fault that only text can carry has to be put in after it.
std::map<std::string, std::string> Texts(const Files& files) {
  std::map<std::string, std::string> t;
  for (const auto& [name, j] : files) t[name] = j.dump(2);
  return t;
}

// A caller that wants to look at the loaded records passes its own GameContent; otherwise a local
// one takes them and is dropped. The messages keep the loader's order, which several tests rely
// on.
std::vector<std::string> Problems(const std::map<std::string, std::string>& texts, GameContent* out = nullptr) {
  GameContent content;
  std::vector<std::string> lines;
  for (const ContentProblem& p : ContentLoader::LoadTexts(texts, out ? *out : content)) lines.push_back(p.Text());
  return lines;
}

// Each message ends with a line break, so an empty string means no problem at all. Comparing the
// joined text instead of a count makes a failing test print the messages themselves.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST(ContentLoader, ValidContentLoadsIntoTheRecords) {
  GameContent c;
  ASSERT_EQ(Join(Problems(Texts(ValidFiles()), &c)), "");
  const LevelDatabase& db = c.levelDatabase;
  ASSERT_EQ(db.levels.size(), 2u);
  const Level& l = db.levels[0];
  EXPECT_EQ(l.type, LevelType::JELLY_RUSH);
  // The loader turns baitID 1 into a pointer. Comparing addresses proves that it points into the
  // database's own table and not at a copy, so the tables must stay in place as long as the levels
  // are used.
  EXPECT_EQ(l.bait, &db.baits[1]);
  ASSERT_EQ(l.blocks.size(), 6u);
  EXPECT_EQ(l.blocks[2].type, BlockType::TURN_RIGHT);
  EXPECT_EQ(l.blocks[1].gemPattern, &db.gemPatterns[0]);
  // A block without an obstacleID has no walls, so its count is 0.
  EXPECT_EQ(l.blocks[1].ammountOfObstacles, 0);
  // A wall named without a count is one wall.
  EXPECT_EQ(l.blocks[3].obstacle, &db.obstacles[1]);
  EXPECT_EQ(l.blocks[3].ammountOfObstacles, 1);
  EXPECT_EQ(l.blocks[4].ammountOfObstacles, 3);
  // A block that names no gem pattern holds -1, not 0, since 0 is the first pattern.
  EXPECT_EQ(l.blocks[4].gemPatternID, -1);
  // Only one of the two levels is a JELLY_RUSH, so the list kept for that type has one entry.
  ASSERT_EQ(db.jellyRushes.size(), 1u);
  EXPECT_EQ(db.levels[1].type, LevelType::GEM_RUSH);

  // Rows are read top row first and stored column by column.
  const Obstacle& w = db.obstacles[0];
  EXPECT_EQ(w.name, "POLE");
  EXPECT_EQ(w.baitPoint, glm::ivec2(2, 3));
  // The cell in column c and row r is lines[c].line[r], and true means solid. Column 7 is open
  // from row 5 down, so line[5] and line[14] are false and line[4] is true.
  EXPECT_FALSE(w.lines[7].line[5]);
  EXPECT_FALSE(w.lines[7].line[14]);
  EXPECT_TRUE(w.lines[7].line[4]);
  // The hole at column 2, row 3 is open while column 3, row 2 is solid. This pair fails if rows
  // and columns are swapped on loading.
  EXPECT_FALSE(w.lines[2].line[3]);
  EXPECT_TRUE(w.lines[3].line[2]);
  // The file gives no prefab for a wall; both names are made from its name, POLE here, with a
  // suffix each. This is one reason why a wall's name may not be empty or used twice.
  EXPECT_EQ(w.prefab, "POLE_OBSTACLE");
  EXPECT_EQ(w.detailedPrefab, "POLE_OBSTACLE_DETAILED");

  ASSERT_EQ(db.gemPatterns[0].gems.size(), 2u);
  EXPECT_EQ(db.gemPatterns[0].gems[1], glm::ivec3(2, 1, 3));
  EXPECT_EQ(db.baits[0].lockedTexture, "cherry_locked");
  EXPECT_EQ(db.turboPreset.name, "Turbo");
  // Hex digits are read in pairs and divided by 255: "#102030" is 16, 32 and 48. Alpha is left out
  // in the file and becomes 1.
  EXPECT_EQ(db.colorPresets[0].backgroundStart, Color(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1));
  // An array of three numbers is taken as it stands, again with alpha 1.
  EXPECT_EQ(db.colorPresets[0].backgroundFinish, Color(0.5f, 0.25f, 1.0f, 1));
  EXPECT_EQ(db.skinGroups, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(db.skinGroupCosts, (std::vector<int>{100, 200}));
  EXPECT_EQ(db.skins[1].color, Color(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(c.gameSettings.megaBaitReward, 120);
  EXPECT_EQ(db.generatorPresets[0].amountOfBlocks, 9);
  EXPECT_FLOAT_EQ(db.generatorPresets[0].multipleObstacleChance, 0.2f);
}

TEST(ContentLoader, WorldsLoadWithTheirRangesAndSkies) {
  GameContent c;
  ASSERT_EQ(Join(Problems(Texts(ValidFiles()), &c)), "");
  const std::vector<LevelWorld>& worlds = c.levelDatabase.worlds;
  ASSERT_EQ(worlds.size(), 3u);
  EXPECT_EQ(worlds[1].name, "Sunset");
  // Both ends of "levels" belong to the world and count from 0, so [20, 39] covers twenty levels.
  EXPECT_EQ(worlds[1].firstLevel, 20);
  EXPECT_EQ(worlds[1].lastLevel, 39);
  const WorldSky& meadow = worlds[0].sky;
  EXPECT_EQ(meadow.top, Color(0x3E / 255.0f, 0x8E / 255.0f, 0xE8 / 255.0f, 1));
  EXPECT_EQ(meadow.horizon, Color(0.75f, 0.9f, 1, 1));
  EXPECT_EQ(meadow.body, CelestialBody::SUN);
  EXPECT_EQ(meadow.bodyColor, Color(1, 0xF1 / 255.0f, 0xA8 / 255.0f, 1));
  EXPECT_FLOAT_EQ(meadow.bodySize, 0.09f);
  EXPECT_FLOAT_EQ(meadow.bodyPosition.x, 0.78f);
  EXPECT_FLOAT_EQ(meadow.bodyPosition.y, 0.82f);
  EXPECT_EQ(meadow.clouds, 6);
  // The sky of this world has no "stars" field, and leaving it out means 0.
  EXPECT_EQ(meadow.stars, 0);
  // Layers left out are empty, and no body is none.
  EXPECT_EQ(worlds[1].sky.body, CelestialBody::NONE);
  EXPECT_EQ(worlds[1].sky.clouds, 0);
  // This body gives its kind alone, so colour, size and position are optional.
  EXPECT_EQ(worlds[2].sky.body, CelestialBody::MOON);
  EXPECT_EQ(worlds[2].sky.stars, 120);
}

// A world's scenery, particles and trim load when given; a world of an older file without them
// gets hills made from its sky and neither islands, particles nor trim.
TEST(ContentLoader, WorldsLoadTheirSceneryParticlesAndTrim) {
  // Only the first world gets the new fields. The second stays as an older file would have it, so
  // one load shows both the given values and the defaults.
  Files files = ValidFiles();
  files["worlds.json"]["worlds"][0]["scenery"] = Json::parse(R"({"hills": ["#102030", [0, 0.5, 0]],
    "props": "CORAL", "density": 5, "ground": "#FFFFFF", "rock": "#000000", "crown": "#FF0000"})");
  files["worlds.json"]["worlds"][0]["particles"] = Json::parse(R"({"kind": "BUBBLES", "color": "#FFFFFF80", "count": 20})");
  files["worlds.json"]["worlds"][0]["trim"] = Json::parse(R"({"edge": "#FF0000", "underside": "#0000FF"})");
  GameContent c;
  ASSERT_EQ(Join(Problems(Texts(files), &c)), "");
  const LevelWorld& given = c.levelDatabase.worlds[0];
  EXPECT_EQ(given.scenery.farHills, Color(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f));
  EXPECT_EQ(given.scenery.nearHills, Color(0.0f, 0.5f, 0.0f));
  EXPECT_EQ(given.scenery.props, PropKind::CORAL);
  EXPECT_EQ(given.scenery.density, 5);
  EXPECT_EQ(given.scenery.crown, Color(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(given.particles.kind, AmbientKind::BUBBLES);
  EXPECT_EQ(given.particles.count, 20);
  // The digits 80 are 128 of 255, an alpha of about 0.5. Particles may be partly transparent,
  // unlike theme colours, where the loader insists on alpha 1.
  EXPECT_NEAR(given.particles.color.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(given.trim.edge, Color(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(given.trim.underside, Color(0.0f, 0.0f, 1.0f));
  const LevelWorld& older = c.levelDatabase.worlds[1];
  EXPECT_EQ(older.scenery.props, PropKind::NONE);
  EXPECT_EQ(older.particles.kind, AmbientKind::NONE);
  // Trim that was not given has alpha 0 in both colours. Alpha is never negative here, so a sum of
  // 0 proves both at once.
  EXPECT_EQ(older.trim.edge.a + older.trim.underside.a, 0.0f);
  EXPECT_EQ(older.scenery.farHills.a, 1.0f) << "an older world still has hills";
  // The hills made from the sky must also differ from each other, or the two ranges would merge
  // into one shape.
  EXPECT_LT(Contrast::Luminance(older.scenery.nearHills), Contrast::Luminance(older.scenery.farHills))
      << "the near range is the darker";
  // The default world has no scenery at all: the look before worlds.
  EXPECT_EQ(LevelDatabase::DefaultWorld().scenery.farHills.a, 0.0f);
  EXPECT_EQ(LevelDatabase::DefaultWorld().scenery.props, PropKind::NONE);
}

TEST(ContentLoader, WithoutWorldsEveryLevelIsInTheDefaultWorld) {
  auto texts = Texts(ValidFiles());
  // Of the files in this set worlds.json is the optional one: without it the load reports nothing,
  // while a missing gems.json is a problem.
  texts.erase("worlds.json");
  GameContent c;
  ASSERT_EQ(Join(Problems(texts, &c)), "");
  const LevelDatabase& db = c.levelDatabase;
  EXPECT_TRUE(db.worlds.empty());
  ASSERT_EQ(db.levels.size(), 2u);
  // Index 500 lies far past the two levels, and the lookup has to answer for it too.
  for (int level : {0, 1, 500}) {
    // The index is -1 when there are no worlds, so it must not be used on the worlds table
    // unchecked. GetWorld hands back the shared default world instead, which the comparison of
    // addresses proves.
    EXPECT_EQ(db.GetWorldIndex(level), -1);
    EXPECT_EQ(&db.GetWorld(level), &LevelDatabase::DefaultWorld());
  }
  // The default world adds nothing to the sky: the look of content without worlds.
  const WorldSky& sky = LevelDatabase::DefaultWorld().sky;
  EXPECT_EQ(sky.body, CelestialBody::NONE);
  EXPECT_EQ(sky.stars + sky.clouds, 0);
  // Colours with alpha 0 mark a sky that was not given; both must be 0 for the sum to be 0.
  EXPECT_EQ(sky.top.a + sky.horizon.a, 0.0f);
}

TEST(ContentLoader, CommentsAndNoteFieldsAreAllowed) {
  auto texts = Texts(ValidFiles());
  // The comment goes in after the JSON was turned to text, since parsed JSON has no place for one.
  // Note fields are covered by "_shape" in the valid obstacles.json.
  texts["baits.json"] = "// the baits\n" + texts["baits.json"];
  EXPECT_EQ(Join(Problems(texts)), "");
}

// One change to the valid content, and the message it must give.
struct BrokenCase {
  // The key of the file in ValidFiles. Messages have to begin with the same name.
  const char* file;
  // Counts from 0, as the paths in the messages do. An empty pointer stands for the whole file.
  const char* pointer;  // JSON pointer of the value to replace or remove
  Json value;           // null: remove the member
  // All messages the change must cause, one a line, without the last line break. An empty text
  // means that the change is allowed.
  const char* expected;
};

// The complete list of messages is compared, so a fault that drags a second message along fails
// its case unless both are expected. Renaming skin group "B" to "A" is such a pair: the name is
// now taken, and the skin in "B" has lost its group.
TEST(ContentLoader, EveryBrokenFileIsReportedWithFileAndPath) {
  // Several values sit directly beside a limit: an obstacleID of -2 is refused because -1 already
  // means no wall, and 6 walls because 5 is the most. The track that meets itself turns right
  // three times with one straight block between turns, which brings block 7 back to the beginning.
  // To add a case, give one change to ValidFiles and its full message.
  const BrokenCase cases[] = {
      // Wrong types and missing fields.
      {"levels.json", "/levels/0/baitID", "zero", "levels.json: levels[0].baitID: expected an integer, found a string"},
      {"levels.json", "/levels/0/baitID", 1.5, "levels.json: levels[0].baitID: expected an integer, found a number with a fraction"},
      {"levels.json", "/levels/0/blocks/1/type", nullptr, "levels.json: levels[0].blocks[1].type: missing"},
      {"levels.json", "/levels/0/blocks", "none", "levels.json: levels[0].blocks: expected an array, found a string"},
      {"levels.json", "/levels/1", 7, "levels.json: levels[1]: expected an object, found an integer"},
      {"levels.json", "/levels", Json::array(), "levels.json: levels: the level list is empty; the game needs at least one level"},
      {"levels.json", "/levels/0/blocks/3/obstacleId", 1,
       "levels.json: levels[0].blocks[3].obstacleId: unknown field (expected one of: type, obstacleID, "
       "ammountOfObstacles, ammountOfPillars, gemPatternID)"},
      // Enum names.
      {"levels.json", "/levels/0/blocks/1/type", "STRAIGHT",
       "levels.json: levels[0].blocks[1].type: \"STRAIGHT\" is not a block type (START, FINISH, STRAIGHT_LINE, "
       "TURN_LEFT, TURN_RIGHT, RAILS, TRAMPLIN, DESCENDING_RAILS, ASCENDING_RAILS)"},
      {"levels.json", "/levels/1/type", "BAIT_CHASE",
       "levels.json: levels[1].type: \"BAIT_CHASE\" is not a level type (JELLY_RUSH, GEM_RUSH)"},
      // Identifiers outside their tables.
      {"levels.json", "/levels/0/blocks/3/obstacleID", 12, "levels.json: levels[0].blocks[3].obstacleID: 12 is outside obstacles (2 entries)"},
      {"levels.json", "/levels/0/blocks/0/obstacleID", 2, "levels.json: levels[0].blocks[0].obstacleID: 2 is outside obstacles (2 entries)"},
      {"levels.json", "/levels/0/blocks/1/gemPatternID", 1, "levels.json: levels[0].blocks[1].gemPatternID: 1 is outside gemPatterns (1 entry)"},
      {"levels.json", "/levels/1/baitID", 2, "levels.json: levels[1].baitID: 2 is outside baits (2 entries)"},
      {"levels.json", "/levels/1/baitID", -1, "levels.json: levels[1].baitID: -1 must be at least 0"},
      {"levels.json", "/levels/0/blocks/3/obstacleID", -2, "levels.json: levels[0].blocks[3].obstacleID: -2 must be at least -1"},
      {"levels.json", "/levels/0/blocks/4/ammountOfObstacles", 6, "levels.json: levels[0].blocks[4].ammountOfObstacles: 6 must be between 0 and 5"},
      // Tracks.
      {"levels.json", "/levels/1/blocks/0/type", "STRAIGHT_LINE",
       "levels.json: levels[1].blocks[0].type: the first block must be START, found STRAIGHT_LINE"},
      {"levels.json", "/levels/1/blocks", Json::parse(R"([{"type": "START"}])"),
       "levels.json: levels[1].blocks: a level needs at least two blocks, START and one more; found 1"},
      {"levels.json", "/levels/0/blocks/3/type", "TURN_LEFT",
       "levels.json: levels[0].blocks[3].type: TURN_LEFT after TURN_RIGHT does not line up with the track (only "
       "STRAIGHT_LINE may follow TURN_RIGHT)"},
      {"levels.json", "/levels/1/blocks/1/type", "RAILS",
       "levels.json: levels[1].blocks[1].type: RAILS after START does not line up with the track (only "
       "STRAIGHT_LINE may follow START)"},
      {"levels.json", "/levels/1/blocks",
       Json::parse(R"([{"type": "START"}, {"type": "STRAIGHT_LINE"}, {"type": "FINISH"}, {"type": "STRAIGHT_LINE"}])"),
       "levels.json: levels[1].blocks[3].type: STRAIGHT_LINE after FINISH does not line up with the track (nothing "
       "may follow FINISH)"},
      {"levels.json", "/levels/1/blocks",
       Json::parse(R"([{"type": "START"}, {"type": "STRAIGHT_LINE"}, {"type": "TURN_RIGHT"}, {"type": "STRAIGHT_LINE"},
         {"type": "TURN_RIGHT"}, {"type": "STRAIGHT_LINE"}, {"type": "TURN_RIGHT"}, {"type": "STRAIGHT_LINE"}])"),
       "levels.json: levels[1].blocks[7]: the track runs into an earlier part of itself here (closer than 8 units)"},
      // Walls.
      {"obstacles.json", "/obstacles/1/rows/4", "###############.",
       "obstacles.json: obstacles[1].rows[4]: a row has 15 cells, found 16 characters"},
      {"obstacles.json", "/obstacles/1/rows/4", "#######x#######",
       "obstacles.json: obstacles[1].rows[4]: 'x' at column 7 is neither '#' (solid) nor '.' (open)"},
      {"obstacles.json", "/obstacles/1/rows/4", 15, "obstacles.json: obstacles[1].rows[4]: expected a string, found an integer"},
      {"obstacles.json", "/obstacles/1/baitPoint", {15, 3},
       "obstacles.json: obstacles[1].baitPoint: (15, 3) is outside the 15 x 15 wall (columns and rows 0 to 14)"},
      {"obstacles.json", "/obstacles/1/baitPoint", {3, -1},
       "obstacles.json: obstacles[1].baitPoint: (3, -1) is outside the 15 x 15 wall (columns and rows 0 to 14)"},
      {"obstacles.json", "/obstacles/1/baitPoint", {3, 3},
       "obstacles.json: obstacles[1].baitPoint: cell (3, 3) is solid; the bait must pass through an open cell"},
      {"obstacles.json", "/obstacles/1/baitPoint", {3},
       "obstacles.json: obstacles[1].baitPoint: expected [column, row], found an array"},
      {"obstacles.json", "/obstacles/1/name", "POLE",
       "obstacles.json: obstacles[1].name: \"POLE\" is already the name of obstacles[0]; each wall kind has pools of "
       "its own name"},
      {"obstacles.json", "/obstacles/0/name", "", "obstacles.json: obstacles[0].name: must not be empty"},
      // Gem patterns.
      {"gems.json", "/gemPatterns/0/gems/1", {2, 1}, "gems.json: gemPatterns[0].gems[1]: expected [x, y, z], found an array"},
      {"gems.json", "/gemPatterns/0/gems/1", {9, 0, 0},
       "gems.json: gemPatterns[0].gems[1]: [9,0,0] puts the gem at (2.625, 0.25, 4) in its block, off the track (x "
       "from -1.5 to 1.5, height 0 to 3, z from -10 to 10)"},
      {"gems.json", "/gemPatterns/0/gems/1/2", "far", "gems.json: gemPatterns[0].gems[1][2]: expected an integer, found a string"},
      // Baits.
      {"baits.json", "/baits/1/lockedTexture", nullptr, "baits.json: baits[1].lockedTexture: missing"},
      // Colour themes.
      {"presets.json", "/colorPresets/0/railPart", "#FFFFFF80",
       "presets.json: colorPresets[0].railPart: alpha is 0.501961; theme colours need alpha 1, or a change of theme "
       "never ends"},
      {"presets.json", "/turboPreset/railBody", {0, 0, 2}, "presets.json: turboPreset.railBody[2]: 2 must be between 0 and 1"},
      {"presets.json", "/gemRushPreset/platformBody", "red",
       "presets.json: gemRushPreset.platformBody: \"red\" is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] "
       "from 0 to 1)"},
      {"presets.json", "/colorPresets", Json::array(),
       "presets.json: colorPresets: needs at least one theme; every bait chase draws one"},
      {"presets.json", "/defaultPreset", nullptr, "presets.json: defaultPreset: missing"},
      // Skins.
      {"skins.json", "/skins/1/group", "C", "skins.json: skins[1].group: \"C\" is not one of skinGroups"},
      {"skins.json", "/skinGroupCosts", {100},
       "skins.json: skinGroupCosts: 1 prices for 2 groups; each group of skinGroups needs one"},
      {"skins.json", "/skinGroupCosts/1", -5, "skins.json: skinGroupCosts[1]: -5 must be at least 0"},
      {"skins.json", "/skins/1/name", "Mint", ""},  // different groups: allowed
      {"skins.json", "/skinGroups/1", "A",
       "skins.json: skinGroups[1]: \"A\" is already skinGroups[0]\n"
       "skins.json: skins[1].group: \"B\" is not one of skinGroups"},
      {"skins.json", "/skins", Json::array(), "skins.json: skins: needs at least one skin; the player starts with the first"},
      // Gem economy.
      {"settings.json", "/adsRewardMultiplier", 0, "settings.json: adsRewardMultiplier: 0 must be at least 1"},
      {"settings.json", "/basicGemsAmount", nullptr, "settings.json: basicGemsAmount: missing"},
      {"settings.json", "/baitReward", true, "settings.json: baitReward: expected an integer, found true or false"},
      // Generator presets.
      {"generator.json", "/generatorPresets/0/turnChance", 0.8,
       "generator.json: generatorPresets[0]: the chances of turns, rails, ascending and descending rails and "
       "trampolines add up to 1.2; they share one draw and may add up to 1 at most"},
      {"generator.json", "/generatorPresets/0/amountOfBlocks", 2,
       "generator.json: generatorPresets[0].amountOfBlocks: 2 must be between 3 and 200"},
      {"generator.json", "/generatorPresets/0/gemPatternChance", 1.5,
       "generator.json: generatorPresets[0].gemPatternChance: 1.5 must be between 0 and 1"},
      // Worlds.
      {"worlds.json", "/worlds/2/levels", {40, 30},
       "worlds.json: worlds[2].levels: [40, 30] is not a range; the first level index comes first"},
      {"worlds.json", "/worlds/1/levels", {15, 39},
       "worlds.json: worlds[1].levels: overlaps worlds[0] (levels 0 to 19); a level belongs to one world, listed in "
       "level order"},
      {"worlds.json", "/worlds/1/levels", {0, 39},
       "worlds.json: worlds[1].levels: overlaps worlds[0] (levels 0 to 19); a level belongs to one world, listed in "
       "level order"},
      {"worlds.json", "/worlds/2/levels", {45, 59},
       "worlds.json: worlds[2].levels: leaves levels 40 to 44 after worlds[1] (levels 20 to 39) in no world"},
      {"worlds.json", "/worlds/0/levels", {1, 19}, "worlds.json: worlds[0].levels: the first world starts at level 0, not 1"},
      {"worlds.json", "/worlds/0/levels", {0}, "worlds.json: worlds[0].levels: expected [first, last] level indices, found an array"},
      {"worlds.json", "/worlds/0/levels/1", "19", "worlds.json: worlds[0].levels[1]: expected an integer, found a string"},
      {"worlds.json", "/worlds/0/levels/1", 1000, "worlds.json: worlds[0].levels[1]: 1000 must be between 0 and 999"},
      {"worlds.json", "/worlds/1/levels", nullptr, "worlds.json: worlds[1].levels: missing"},
      {"worlds.json", "/worlds/1/name", nullptr, "worlds.json: worlds[1].name: missing"},
      {"worlds.json", "/worlds/1/sky", nullptr, "worlds.json: worlds[1].sky: missing"},
      {"worlds.json", "/worlds/1/sky/top", "blue",
       "worlds.json: worlds[1].sky.top: \"blue\" is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1)"},
      {"worlds.json", "/worlds/2/sky/body/kind", "STAR",
       "worlds.json: worlds[2].sky.body.kind: \"STAR\" is not a celestial body (NONE, SUN, MOON)"},
      {"worlds.json", "/worlds/0/sky/body/size", 0.8, "worlds.json: worlds[0].sky.body.size: 0.8 must be between 0.01 and 0.5"},
      {"worlds.json", "/worlds/0/sky/body/position/1", 1.5,
       "worlds.json: worlds[0].sky.body.position[1]: 1.5 must be between 0 and 1 (a share of the screen)"},
      {"worlds.json", "/worlds/0/sky/body/position", 0.5, "worlds.json: worlds[0].sky.body.position: expected [x, y], found a number with a fraction"},
      {"worlds.json", "/worlds/2/sky/stars", -1, "worlds.json: worlds[2].sky.stars: -1 must be between 0 and 500"},
      {"worlds.json", "/worlds/0/sky/clouds/count", 51, "worlds.json: worlds[0].sky.clouds.count: 51 must be between 0 and 50"},
      {"worlds.json", "/worlds/0/sky/clouds/count", nullptr, "worlds.json: worlds[0].sky.clouds.count: missing"},
      {"worlds.json", "/worlds/0/sky/sun", true,
       "worlds.json: worlds[0].sky.sun: unknown field (expected one of: top, horizon, ground, body, stars, clouds, rays)"},
      {"worlds.json", "/worlds/2/sky/rays", 9, "worlds.json: worlds[2].sky.rays: 9 must be between 0 and 8"},
      {"worlds.json", "/worlds/0/sky/ground", 3,
       "worlds.json: worlds[0].sky.ground: expected a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1), found an integer"},
      {"worlds.json", "/worlds/0/scenery/props", "HOUSES",
       "worlds.json: worlds[0].scenery.props: \"HOUSES\" is not a kind of prop (NONE, TREES, PINES, CRYSTALS, CORAL, CANDY)"},
      {"worlds.json", "/worlds/1/scenery/density", 7, "worlds.json: worlds[1].scenery.density: 7 must be between 0 and 6"},
      {"worlds.json", "/worlds/1/scenery/hills", "#FFFFFF",
       "worlds.json: worlds[1].scenery.hills: expected [far, near] colours, found a string"},
      {"worlds.json", "/worlds/1/scenery/hills", {"#FFFFFF", "green"},
       "worlds.json: worlds[1].scenery.hills[1]: \"green\" is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1)"},
      {"worlds.json", "/worlds/2/scenery/crown", "#12", "worlds.json: worlds[2].scenery.crown: \"#12\" is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1)"},
      {"worlds.json", "/worlds/2/scenery/trees", 3,
       "worlds.json: worlds[2].scenery.trees: unknown field (expected one of: hills, props, density, ground, rock, crown)"},
      {"worlds.json", "/worlds/0/particles/kind", "RAIN",
       "worlds.json: worlds[0].particles.kind: \"RAIN\" is not a kind of ambient particle (NONE, LEAVES, FIREFLIES, SNOW, BUBBLES, SPARKLES)"},
      {"worlds.json", "/worlds/0/particles", {{"color", "#FFFFFF"}}, "worlds.json: worlds[0].particles.kind: missing"},
      {"worlds.json", "/worlds/0/particles", {{"kind", "SNOW"}, {"count", 65}}, "worlds.json: worlds[0].particles.count: 65 must be between 0 and 64"},
      {"worlds.json", "/worlds/1/trim", {{"edge", "#FFFFFF"}}, "worlds.json: worlds[1].trim.underside: missing"},
      {"worlds.json", "/worlds/1/trim", "gold", "worlds.json: worlds[1].trim: expected an object, found a string"},
      {"worlds.json", "/worlds", Json::array(),
       "worlds.json: worlds: needs at least one world; leave worlds.json out for the default one"},
      {"worlds.json", "/worlds", "all", "worlds.json: worlds: expected an array, found a string"},
      // Whole files.
      {"settings.json", "", Json::array(), "settings.json: expected an object, found an array"},
      {"generator.json", "/extra", 1,
       "generator.json: extra: unknown field (expected one of: generatorPresets)"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.pointer);
    // A new set for every case, so no change leaks into the next.
    Files files = ValidFiles();
    Json& root = files[c.file];
    Json::json_pointer ptr(c.pointer);
    // Removing goes through the parent, which erases the last name of the pointer. That works for
    // members of an object only, because an array cannot erase by name. As null means removal
    // here, a null value in a file is left to the garbage test.
    if (c.value.is_null()) {
      root.at(ptr.parent_pointer()).erase(ptr.back());
    } else {
      // Writing through a pointer creates a member that is not there yet. The unknown-field cases,
      // such as "obstacleId" beside "obstacleID", depend on this.
      root[ptr] = c.value;
    }
    GameContent out;
    std::vector<std::string> got = Problems(Texts(files), &out);
    // A case that must load skips the check for an empty level list below, since its levels do get
    // loaded.
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(Join(got), "");
      continue;
    }
    EXPECT_EQ(Join(got), std::string(c.expected) + "\n");
    // The levels stay out even when the fault is in another file: a bad price in skins.json leaves
    // the list as empty as a bad level does.
    EXPECT_TRUE(out.levelDatabase.levels.empty());  // nothing reaches play
  }
}

TEST(ContentLoader, WallGridsMustBeFifteenByFifteen) {
  Files files = ValidFiles();
  // Takes away the last of the 15 rows. This needs a test of its own because the table of broken
  // cases can remove members of an object but not elements of an array.
  files["obstacles.json"]["obstacles"][0]["rows"].erase(14);
  EXPECT_EQ(Join(Problems(Texts(files))), "obstacles.json: obstacles[0].rows: a wall has 15 rows, found 14\n");
}

// These faults exist in text alone: broken syntax, an empty file, a key given twice and numbers
// that are too large. Parsed JSON keeps one value for each key, so the repeated keys could not be
// built from ValidFiles.
TEST(ContentLoader, RawTextFaults) {
  struct RawCase {
    const char* file;
    const char* text;
    const char* expected;
  };
  // Lines and columns count from 1. In the first case the second line is two spaces, then {"name":
  // "x",,}; the second comma is its 16th character. A repeated key is refused even if both values
  // are equal, as with gemPatternID. The number with twenty digits does not fit in 64 bits and is
  // read as floating point, hence 1e+20 in its message, whereas 9999999999 is still a whole number
  // and is printed as such. Both exceed the largest int, 2147483647.
  const RawCase cases[] = {
      {"baits.json", "{\"baits\": [\n  {\"name\": \"x\",,}\n]}",
       "baits.json: parse error at line 2, column 16: syntax error while parsing object key - unexpected ','; "
       "expected string literal"},
      {"baits.json", "", "baits.json: parse error at line 1, column 1: syntax error while parsing value - unexpected "
                         "end of input; expected '[', '{', or a literal"},
      {"settings.json",
       R"({"basicGemsAmount": 50, "adsReward": 40, "adsRewardMultiplier": 3, "baitReward": 40, "baitReward": 41,
           "megaBaitReward": 120, "missedBaitAdReward": 20})",
       "settings.json: \"baitReward\" is given twice; only one may stand"},
      {"levels.json",
       R"({"levels": [{"type": "GEM_RUSH", "baitID": 0, "blocks": [{"type": "START"}, {"type": "STRAIGHT_LINE", "gemPatternID": 0, "gemPatternID": 0}]}]})",
       "levels.json: levels[0].blocks[1]: \"gemPatternID\" is given twice; only one may stand"},
      {"settings.json", "{\"basicGemsAmount\": 99999999999999999999, \"adsReward\": 40, \"adsRewardMultiplier\": 3, "
                        "\"baitReward\": 40, \"megaBaitReward\": 120, \"missedBaitAdReward\": 20}",
       "settings.json: basicGemsAmount: 1e+20 is too large (at most 2147483647)"},
      {"settings.json", "{\"basicGemsAmount\": 9999999999, \"adsReward\": 40, \"adsRewardMultiplier\": 3, "
                        "\"baitReward\": 40, \"megaBaitReward\": 120, \"missedBaitAdReward\": 20}",
       "settings.json: basicGemsAmount: 9999999999 is too large (at most 2147483647)"},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto texts = Texts(ValidFiles());
    // Only this file is replaced, so the message has to come from it alone.
    texts[c.file] = c.text;
    EXPECT_EQ(Join(Problems(texts)), std::string(c.expected) + "\n");
  }
}

// A value or key written in a file shows at most 80 of its characters in a message, whatever its size.
TEST(ContentLoader, LongValuesAndKeysAreCutInMessages) {
  // The limit counts the value itself; the three dots come on top of the 80 characters.
  const std::string huge(1000000, 'X'), shown = std::string(80, 'X') + "...";
  Files files = ValidFiles();
  // A long value and a long key take different paths to a message, one as a bad block type and one
  // as an unknown field, so both are tried.
  files["levels.json"]["levels"][0]["blocks"][1]["type"] = huge;
  files["levels.json"]["levels"][0][huge] = 1;
  // The single X shifts the two-byte letters to odd positions: they start at bytes 1, 3, 5 and so
  // on up to 79. A cut after 80 bytes would split the letter at 79 and 80, so the text has to end
  // after 79 bytes, the X and 39 letters.
  std::string letters = "X";
  for (int i = 0; i < 1000; ++i) letters += "\xc3\xa9";
  files["skins.json"]["skins"][0]["group"] = letters;  // cut before a letter of two bytes, not inside it
  std::vector<std::string> got = Problems(Texts(files));
  // The failure text is cut as well, or a loader that stopped shortening would fill the log with a
  // million characters.
  ASSERT_EQ(got.size(), 3u) << Join(got).substr(0, 2000);
  EXPECT_EQ(got[0], "skins.json: skins[0].group: \"" + letters.substr(0, 79) + "...\" is not one of skinGroups");
  EXPECT_EQ(got[1], "levels.json: levels[0]." + shown + ": unknown field (expected one of: type, baitID, blocks)");
  // Searching backwards from position 0 can match only at the start, so this tests how the message
  // begins. The list of block types after START is left open.
  EXPECT_EQ(got[2].rfind("levels.json: levels[0].blocks[1].type: \"" + shown + "\" is not a block type (START, ", 0), 0u)
      << got[2].substr(0, 300);
}

TEST(ContentLoader, AMissingFileIsNamedAndTheRestIsStillChecked) {
  auto texts = Texts(ValidFiles());
  texts.erase("gems.json");
  Files broken = ValidFiles();
  // The texts are already made at this point, so the second fault is built in a separate set and
  // only its one file is taken over.
  broken["baits.json"]["baits"][0]["name"] = 3;
  texts["baits.json"] = broken["baits.json"].dump();
  std::vector<std::string> got = Problems(texts);
  // The level that uses gem pattern 0 adds no third problem: a reference into a table that could
  // not be read is not held against the level.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0],
            "gems.json: missing; a content folder holds levels.json, obstacles.json, gems.json, baits.json, "
            "presets.json, skins.json, settings.json and generator.json");
  // The baits are still read and checked field by field although another file is missing, so an
  // author sees both faults in one go.
  EXPECT_EQ(got[1], "baits.json: baits[0].name: expected a string, found an integer");
}

TEST(ContentLoader, AnUnreadableTableDoesNotMakeEveryReferenceToItAProblem) {
  auto texts = Texts(ValidFiles());
  texts["obstacles.json"] = "{ broken";
  std::vector<std::string> got = Problems(texts);
  // The levels name obstacles 0 and 1. Checked against an empty table, each would give a message
  // of its own and bury the one real cause.
  ASSERT_EQ(got.size(), 1u);
  // Only the beginning is compared, because the rest of the message is worded by the JSON parser.
  EXPECT_EQ(got[0].rfind("obstacles.json: parse error at line 1", 0), 0u) << got[0];
}

TEST(ContentLoader, EveryProblemIsReportedNotJustTheFirst) {
  Files files = ValidFiles();
  files["levels.json"]["levels"][0]["blocks"][3]["obstacleID"] = 9;
  files["levels.json"]["levels"][1]["baitID"] = 5;
  files["skins.json"]["skins"][0]["color"] = "#12";
  files["settings.json"]["adsReward"] = -1;
  std::vector<std::string> got = Problems(Texts(files));
  // The order is the loader's and not that of the edits above: levels.json was changed first and
  // is reported last. Its identifiers can be judged only against the tables of the other files.
  EXPECT_EQ(Join(got),
            "skins.json: skins[0].color: \"#12\" is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 "
            "to 1)\n"
            "settings.json: adsReward: -1 must be at least 0\n"
            "levels.json: levels[0].blocks[3].obstacleID: 9 is outside obstacles (2 entries)\n"
            "levels.json: levels[1].baitID: 5 is outside baits (2 entries)\n");
}

// Each input replaces each file in turn, and each pair must end in at least one problem instead of
// an exception. Valid JSON of the wrong shape is as much a part of this as text that does not
// parse.
TEST(ContentLoader, NeverThrowsOnGarbage) {
  const char* garbage[] = {"null", "[]", "\"levels\"", "{\"levels\": null}", "{\"levels\": [null, [], {}]}",
                           "{\"levels\": [{\"blocks\": [null, 3, {\"type\": 4}]}]}", "\xff\xfe\x00\x01",
                           "{\"levels\": [{\"type\": \"\\ud800\"}]}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
                           "{\"obstacles\": [{\"rows\": [null], \"baitPoint\": [1e400, \"a\"]}]}"};
  // Held as strings because the deeply nested inputs added next are built at run time.
  std::vector<std::string> inputs(std::begin(garbage), std::end(garbage));
  // Nesting this deep could use up the call stack of a reader that calls itself for each bracket.
  // The second input hides the depth inside a member the levels file does have.
  inputs.push_back(std::string(100000, '[') + std::string(100000, ']'));
  inputs.push_back("{\"levels\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
  // The optional files are included: once present, they are checked as strictly as the required
  // ones.
  std::vector<const char*> files(ContentLoader::FILES.begin(), ContentLoader::FILES.end());
  files.insert(files.end(), ContentLoader::OPTIONAL_FILES.begin(), ContentLoader::OPTIONAL_FILES.end());
  for (const std::string& g : inputs) {
    for (const char* file : files) {
      auto texts = Texts(ValidFiles());
      texts[file] = g;
      GameContent out;
      // Declared outside the macro below, so that the result of the call can still be looked at
      // after it.
      std::vector<ContentProblem> problems;
      EXPECT_NO_THROW(problems = ContentLoader::LoadTexts(texts, out)) << file << ": " << g.substr(0, 60);
      // No input is valid content for any of the files, so an empty list would mean that garbage
      // was accepted.
      EXPECT_FALSE(problems.empty()) << file << ": " << g.substr(0, 60);
      // Garbage in one file must not make the loader blame another, for example a level that
      // refers to the spoilt table.
      for (const auto& p : problems) EXPECT_EQ(p.file, file);
    }
  }
}

TEST(ContentLoader, RandomlyDamagedFilesNeverThrowAndAlwaysNameTheirFile) {
  auto valid = Texts(ValidFiles());
  // The fixed seed makes all 400 rounds the same on every run, so a failure can be repeated.
  Random random(5);
  // Mostly brackets, quotes, separators and digits, so that damage often lands in the structure of
  // the JSON or in a number and not just inside a name.
  const char alphabet[] = "{}[]\":,-.0123456789#eE \\xAZ";
  for (int round = 0; round < 400; ++round) {
    auto texts = valid;
    // The upper end given to Range has to be exclusive, here and below: the size itself would be
    // one past the last file or character.
    const char* file = ContentLoader::FILES[size_t(random.Range(0, int(ContentLoader::FILES.size())))];
    std::string& text = texts[file];
    // One to three edits a round, all on the same file, which is why the checks below can name a
    // single file.
    for (int edits = random.Range(1, 4); edits > 0; --edits) {
      size_t at = size_t(random.Range(0, int(text.size())));
      int kind = random.Range(0, 3);
      // sizeof counts the zero that ends the string; taking off 1 keeps that byte from being
      // drawn.
      char c = alphabet[random.Range(0, int(sizeof alphabet) - 1)];
      // The three kinds are overwriting, inserting and erasing one character. The texts are far
      // longer than three characters, so erasing never empties them and a position can still be
      // drawn.
      if (kind == 0) text[at] = c;
      else if (kind == 1) text.insert(at, 1, c);
      else text.erase(at, 1);
    }
    GameContent out;
    std::vector<ContentProblem> problems;
    // The failure prints the damaged text, which is the quickest way to see which edit did it.
    ASSERT_NO_THROW(problems = ContentLoader::LoadTexts(texts, out)) << text;
    for (const auto& p : problems) EXPECT_EQ(p.file, file) << p.Text();
    // A damaged file either still holds valid content or is refused with nothing loaded.
    EXPECT_EQ(problems.empty(), !out.levelDatabase.levels.empty());
  }
}

TEST(ContentLoader, LoadFolderNamesTheFileByItsPath) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("squish_content_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto texts = Texts(ValidFiles());
  texts["levels.json"] = "{\"levels\": 3}";
  for (const auto& [name, text] : texts) std::ofstream(dir / name) << text;
  // Three faults in one folder: no baits.json, a folder in the place of gems.json, and a
  // levels.json of the wrong shape. The gems file has to go first, since a folder cannot be made
  // where a file of that name stands.
  fs::remove(dir / "baits.json");
  fs::remove(dir / "gems.json");
  fs::create_directory(dir / "gems.json");
  GameContent out;
  std::vector<ContentProblem> problems = ContentLoader::LoadFolder(dir.string(), out);
  // Cleared before the checks, because a failing ASSERT leaves the test at once and would leave
  // the folder behind.
  fs::remove_all(dir);
  ASSERT_EQ(problems.size(), 3u);
  // Files that cannot be read are reported before the faults inside readable ones. On loading a
  // folder each message starts with the full path, while LoadTexts gives the bare file name.
  EXPECT_EQ(problems[0].Text(), (dir / "gems.json").string() + ": is a folder; a file is expected here");
  EXPECT_EQ(problems[1].Text().rfind((dir / "baits.json").string() + ": missing;", 0), 0u) << problems[1].Text();
  EXPECT_EQ(problems[2].Text(), (dir / "levels.json").string() + ": levels: expected an array, found an integer");
}

TEST(ContentLoader, GeneratedLevelsReadBackAsTheyWereWritten) {
  GameContent c;
  ASSERT_EQ(Join(Problems(Texts(ValidFiles()), &c)), "");
  LevelGenerator gen(&c.levelDatabase);
  // One generator of random numbers serves all six levels, so each carries on where the last one
  // stopped and they differ, yet the run can be repeated.
  Random random(11);
  std::vector<Level> levels;
  for (int i = 0; i < 6; ++i) {
    Level l;
    std::string error;
    // A copy, so that the changes below do not reach the preset in the database.
    LevelGeneratorPreset p = c.levelDatabase.generatorPresets[0];
    // Asks for 8, 10, 12, 14, 16 and 18 blocks in turn; the even rounds are bait chases and the
    // odd ones gem rushes, so both types pass through the file.
    p.amountOfBlocks = 8 + 2 * i;
    p.levelType = i % 2 ? LevelType::GEM_RUSH : LevelType::JELLY_RUSH;
    ASSERT_TRUE(gen.Generate(p, random, l, error)) << error;
    levels.push_back(l);
  }
  auto texts = Texts(ValidFiles());
  texts["levels.json"] = ContentLoader::LevelsToJson(levels);
  GameContent back;
  // An empty list also shows that generated tracks line up and do not run into themselves, since
  // the loader checks both.
  ASSERT_EQ(Join(Problems(texts, &back)), "") << texts["levels.json"];
  // Must hold before the loop, which reads both lists with one index; the same goes for the block
  // counts further down.
  ASSERT_EQ(back.levelDatabase.levels.size(), levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    const Level& a = levels[i];
    const Level& b = back.levelDatabase.levels[i];
    EXPECT_EQ(a.type, b.type);
    // Identifiers are compared and not pointers: the second content has tables of its own, so
    // equal levels still point to different places.
    EXPECT_EQ(a.baitID, b.baitID);
    ASSERT_EQ(a.blocks.size(), b.blocks.size());
    for (size_t k = 0; k < a.blocks.size(); ++k) {
      EXPECT_EQ(a.blocks[k].type, b.blocks[k].type);
      EXPECT_EQ(a.blocks[k].obstacleID, b.blocks[k].obstacleID);
      EXPECT_EQ(a.blocks[k].ammountOfObstacles, b.blocks[k].ammountOfObstacles);
      EXPECT_EQ(a.blocks[k].gemPatternID, b.blocks[k].gemPatternID);
    }
  }
}

// A straight level: START and then straight blocks, each with the given walls of the first kind.
Json StraightLevel(int blocks, int walls) {
  // The block count includes START, so the loop begins at 1: StraightLevel(3, 1) gives START and
  // two straight blocks with one wall each. A straight track cannot meet itself, which leaves the
  // limits as the only thing a long level can break.
  Json list = Json::array({{{"type", "START"}}});
  for (int k = 1; k < blocks; ++k) list.push_back({{"type", "STRAIGHT_LINE"}, {"obstacleID", 0}, {"ammountOfObstacles", walls}});
  return {{"type", "GEM_RUSH"}, {"baitID", 0}, {"blocks", list}};
}

// Levels, blocks in a level and walls on a block have limits far above any level; past one the
// list is refused by file, place and limit, at the limits it loads.
TEST(ContentLoader, LevelListsPastTheirLimitsAreRefusedByName) {
  // The limits are taken from the loader, so a case stays exactly at or one past them when they
  // change.
  const int maxBlocks = ContentLoader::MAX_BLOCKS_PER_LEVEL, maxLevels = ContentLoader::MAX_LEVELS;
  const int maxWalls = ContentLoader::MAX_OBSTACLES_PER_BLOCK;
  struct LimitCase {
    const char* what;
    // START carries no walls but counts as a block.
    int blocks, walls;  // the list's second level: straight blocks, each with so many walls
    int levels;         // the list padded with short levels to this many
    std::string expected;
  };
  // Each refused case goes past one limit and stays within the others, and it must give one
  // message. A level with 5000 blocks is therefore turned down by its count and not with a message
  // for each block. The wall case has two blocks, so blocks[1] is the only one that can be at
  // fault.
  const LimitCase cases[] = {
      {"at every limit", maxBlocks, maxWalls, maxLevels, ""},
      {"a block too many", maxBlocks + 1, 1, 2,
       "levels.json: levels[1].blocks: " + std::to_string(maxBlocks + 1) + " blocks, at most " +
           std::to_string(maxBlocks) + " in a level"},
      {"thousands of blocks", 5000, maxWalls, 2,
       "levels.json: levels[1].blocks: 5000 blocks, at most " + std::to_string(maxBlocks) + " in a level"},
      {"a level too many", 10, 1, maxLevels + 1,
       "levels.json: levels: " + std::to_string(maxLevels + 1) + " levels, at most " + std::to_string(maxLevels) +
           " in the list"},
      {"a wall too many", 2, maxWalls + 1, 2,
       "levels.json: levels[1].blocks[1].ammountOfObstacles: " + std::to_string(maxWalls + 1) +
           " must be between 0 and " + std::to_string(maxWalls)},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = ValidFiles();
    Json& levels = files["levels.json"]["levels"];
    // The first level keeps its valid content, which is why the messages speak of levels[1]. The
    // loop below then fills the list up to the wanted length; for a count of 2 it adds nothing.
    levels[1] = StraightLevel(c.blocks, c.walls);
    while (int(levels.size()) < c.levels) levels.push_back(StraightLevel(3, 1));
    GameContent out;
    EXPECT_EQ(Join(Problems(Texts(files), &out)), c.expected.empty() ? "" : c.expected + "\n");
    // Either all levels are loaded or none; an oversized list is not cut down to what fits.
    EXPECT_EQ(out.levelDatabase.levels.size(), c.expected.empty() ? size_t(c.levels) : 0u);
  }
}

// The shipped content copied into a folder of the test's own, where a file can be replaced.
struct ContentFolder : ::testing::Test {
  // Made anew for each test, so a test may spoil files in it without touching the shipped assets.
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("squish_content_folder_" + std::to_string(::getpid()));
    // Clears what a stopped run may have left. The copy below has no option to overwrite, so a
    // file already in place would make it fail.
    std::filesystem::remove_all(dir);
    // The copy includes subfolders, because the texts under locale are read from this folder too.
    std::filesystem::copy(SQUISH_RUN_ASSETS, dir, std::filesystem::copy_options::recursive);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Replaces the file whole. Binary mode writes line breaks unchanged on every platform, so the
  // text on disk is exactly the one given.
  void Write(const std::string& file, const std::string& text) {
    std::ofstream(dir / file, std::ios::binary) << text;
  }
};

// Every JSON file the game reads refuses arrays and objects nested more than 64 deep where the
// first one opens, before reading on: a file of 100,000 unclosed arrays gives that one problem,
// and one nested exactly 64 deep does not give it.
TEST_F(ContentFolder, DeepNestingIsRefusedWhereItIsMetInEveryFileTheGameReads) {
  using Read = std::function<std::string(const std::string& dir)>;  // the file's problems, one a line
  // The loaders have different signatures; each is wrapped here so that one loop can test them
  // alike. An empty result of read means that the file loaded.
  struct FileReader {
    std::string file;
    Read read;
    bool comments = false;  // the file may hold comments
  };
  // Some loaders return a list of problems, others a flag and one error text. This and the next
  // helper bring both to the same form, one line for each problem.
  auto lines = [](const std::vector<ContentProblem>& problems) {
    std::string text;
    for (const ContentProblem& p : problems) text += p.Text() + "\n";
    return text;
  };
  auto line = [](bool ok, const std::string& error) { return ok ? std::string() : error + "\n"; };
  std::vector<FileReader> readers;
  std::vector<const char*> contentFiles(ContentLoader::FILES.begin(), ContentLoader::FILES.end());
  contentFiles.insert(contentFiles.end(), ContentLoader::OPTIONAL_FILES.begin(), ContentLoader::OPTIONAL_FILES.end());
  for (const char* file : contentFiles)
    readers.push_back({file,
                       [&](const std::string& d) {
                         // The whole folder is loaded for each content file. Only one file is
                         // spoilt at a time, so the message can come from that file alone.
                         GameContent content;
                         return lines(ContentLoader::LoadFolder(d, content));
                       },
                       true});
  readers.push_back({LevelRules::FILE,
                     [&](const std::string& d) {
                       // The rules file has its own loader and is not among the content files, so
                       // it is added separately.
                       LevelRules rules;
                       std::vector<ContentProblem> problems;
                       LoadLevelRules(d, rules, problems);
                       return lines(problems);
                     },
                     true});
  readers.push_back({"audio.json", [&](const std::string& d) {
                       AudioSettings audio;
                       std::string error;
                       return line(LoadAudioSettings(d + "/audio.json", audio, error), error);
                     }});
  readers.push_back({"ads.json", [&](const std::string& d) {
                       AdSettings ads;
                       std::string error;
                       return line(LoadAdSettings(d + "/ads.json", ads, error), error);
                     }});
  for (std::string table : {"locale/en.json", "locale/de.json"})
    readers.push_back({table, [&, table](const std::string& d) {
                         // The table name is captured by value: the loop variable is gone by the
                         // time this is run, further down.
                         JsonLocalisation::Table texts;
                         std::string error;
                         return line(JsonLocalisation::LoadTable(d + "/" + table, texts, error), error);
                       }});

  // Brackets in a string or a comment count for nothing; the object is the first level, the
  // arrays the rest.
  const std::string comment = "// [[[[ {{{{ /* ]]]]\n", note = "{\n  \"_note\": \"[not] {counted}\",\n";
  // Seven characters stand before the first bracket. The object around them is level 1, so the
  // 63rd array is level 64 and still allowed, and the 64th is one too many. Its column is 7 + 64 =
  // 71.
  const std::string key = "  \"x\": ";
  const std::string column = std::to_string(key.size() + 64);
  for (const FileReader& r : readers) {
    SCOPED_TRACE(r.file);
    const std::string path = (dir / r.file).string();
    std::ifstream in(path, std::ios::binary);
    // Kept so that the file can be put back. The extra brackets around the first iterator stop the
    // line from being read as the declaration of a function.
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also catches a wrong name in the list above: a file that does not exist reads as empty.
    ASSERT_FALSE(original.empty()) << path << " is read by the game";
    const std::string opening = (r.comments ? comment : "") + note + key;
    const std::string place = "line " + std::to_string(r.comments ? 4 : 3) + ", column " + column;
    Write(r.file, opening + std::string(100000, '['));
    // Compared whole: the missing closing brackets and the unknown field "x" must not be
    // mentioned, which shows that reading stopped at the refused bracket.
    EXPECT_EQ(r.read(dir.string()), path + ": " + place + ": " + TOO_DEEP_MESSAGE + "\n");
    // 63 arrays inside the object make exactly 64 levels, closed properly this time.
    Write(r.file, opening + std::string(63, '[') + std::string(63, ']') + "\n}\n");
    // The file is still no valid content, so other problems may be reported; only the one about
    // depth must be absent.
    EXPECT_EQ(r.read(dir.string()).find(TOO_DEEP_MESSAGE), std::string::npos);
    // Without this the next content reader, which loads the whole folder, would also report this
    // file.
    Write(r.file, original);
    EXPECT_EQ(r.read(dir.string()), "") << "the shipped file reads again";
  }
}

TEST_F(ContentFolder, AFolderWithoutWorldsStillLoads) {
  // The counterpart with shipped content to the test on the small set: here the absence is met on
  // disk by LoadFolder.
  std::filesystem::remove(dir / ContentLoader::WORLDS_FILE);
  GameContent content;
  std::vector<ContentProblem> problems = ContentLoader::LoadFolder(dir.string(), content);
  // Reports each problem as a failure of its own, so all of them show in the log and not just a
  // count.
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.Text();
  EXPECT_FALSE(content.levelDatabase.levels.empty());
  EXPECT_TRUE(content.levelDatabase.worlds.empty());
}

TEST_F(ContentFolder, ABrokenWorldsFileIsNamedByItsPath) {
  // The second world starts at level 5, inside the first one's 0 to 9, so one overlap is the only
  // fault.
  Write(ContentLoader::WORLDS_FILE, R"({"worlds": [{"name": "A", "levels": [0, 9], "sky": {"top": "#000000",
    "horizon": "#000000"}}, {"name": "B", "levels": [5, 30], "sky": {"top": "#000000", "horizon": "#000000"}}]})");
  GameContent content;
  std::vector<ContentProblem> problems = ContentLoader::LoadFolder(dir.string(), content);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Text(), (dir / "worlds.json").string() +
                                    ": worlds[1].levels: overlaps worlds[0] (levels 0 to 9); a level belongs to one "
                                    "world, listed in level order");
  // The file may be absent, but a broken one stops the load like any other: the game does not fall
  // back to the default world.
  EXPECT_TRUE(content.levelDatabase.levels.empty());
}
