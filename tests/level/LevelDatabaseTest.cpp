/*
 * Checks that the level tables are wired together correctly: Init turns the integer identifiers
 * stored in levels and blocks into pointers to entries of the same database. The helpers build a
 * small database whose tables hold two entries apiece; a test then adds levels, calls Init and
 * compares addresses, so a pointer to an equal entry elsewhere would fail. References are null
 * before Init, and table changes take effect in them only when it runs again. The later tests need
 * no Init: they cover index lookups, enum names, wall cells, gem positions, colour copies and
 * block templates.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <string>

#include "level/ColorPreset.h"
#include "level/LevelDatabase.h"
#include "level/ProjectDatabase.h"

namespace {

Level::Block MakeBlock(BlockType type, int obstacleID = -1, int gemPatternID = -1) {
  Level::Block b;
  b.type = type;
  b.obstacleID = obstacleID;
  // The wall count follows from the identifier: 0 or more gives one wall, while the default -1
  // gives none.
  b.ammountOfObstacles = obstacleID >= 0 ? 1 : 0;
  b.gemPatternID = gemPatternID;
  return b;
}

// With baitID left at 0, a level refers to the first bait, so tests that say nothing about baits
// still carry a valid identifier.
Level MakeLevel(LevelType type, std::vector<Level::Block> blocks, int baitID = 0) {
  Level l;
  l.type = type;
  l.baitID = baitID;
  l.blocks = std::move(blocks);
  return l;
}

// Returned without levels and before Init. With two entries per table, 0 and 1 are the valid
// identifiers and 2 is the first one past the end.
LevelDatabase SmallDatabase() {
  LevelDatabase db;
  db.obstacles.resize(2);
  db.obstacles[0].name = "A";
  db.obstacles[1].name = "B";
  db.baits.resize(2);
  db.baits[0].name = "first";
  db.baits[1].name = "second";
  db.gemPatterns.resize(2);
  db.gemPatterns[0].name = "line";
  db.gemPatterns[1].name = "arc";
  return db;
}

}  // namespace

TEST(LevelDatabaseInit, ResolvesBaitsWallsAndGemsIntoTheTables) {
  LevelDatabase db = SmallDatabase();
  // The identifiers differ per table, so a mix-up shows: bait 1, then a block with wall 1 and gems
  // 0, then a block with gems 1 but no wall.
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH,
                                {MakeBlock(BlockType::START), MakeBlock(BlockType::STRAIGHT_LINE, 1, 0),
                                 MakeBlock(BlockType::STRAIGHT_LINE, -1, 1)},
                                1));
  db.Init();
  const Level& l = db.levels[0];
  EXPECT_EQ(l.bait, &db.baits[1]);
  EXPECT_EQ(l.blocks[0].obstacle, nullptr);
  EXPECT_EQ(l.blocks[1].obstacle, &db.obstacles[1]);
  EXPECT_EQ(l.blocks[1].gemPattern, &db.gemPatterns[0]);
  EXPECT_EQ(l.blocks[2].obstacle, nullptr);
  EXPECT_EQ(l.blocks[2].gemPattern, &db.gemPatterns[1]);
}

TEST(LevelDatabaseInit, IdentifiersOfMinusOneResolveToNothing) {
  LevelDatabase db = SmallDatabase();
  // The straight block matters here: it is a kind that can take a wall, so its null obstacle comes
  // from the -1 and not from its type.
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH,
                                {MakeBlock(BlockType::START), MakeBlock(BlockType::STRAIGHT_LINE),
                                 MakeBlock(BlockType::RAILS), MakeBlock(BlockType::FINISH)}));
  db.Init();
  for (const Level::Block& b : db.levels[0].blocks) {
    EXPECT_EQ(b.obstacle, nullptr);
    EXPECT_EQ(b.gemPattern, nullptr);
  }
}

TEST(LevelDatabaseInit, WallsResolveOnlyOnStraightBlocksButGemsOnEvery) {
  LevelDatabase db = SmallDatabase();
  // Both identifiers are valid for their tables, so the null wall can only come from the block
  // being a turn.
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::START),
                                                        MakeBlock(BlockType::TURN_LEFT, 0, 1)}));
  db.Init();
  EXPECT_EQ(db.levels[0].blocks[1].obstacle, nullptr);
  EXPECT_EQ(db.levels[0].blocks[1].gemPattern, &db.gemPatterns[1]);
}

TEST(LevelDatabaseInit, JellyRushesKeepTheBaitChasesInListOrder) {
  LevelDatabase db = SmallDatabase();
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::START)}));
  // The gem rush sits between two bait chases, so the second entry of jellyRushes must be level 2:
  // positions in that list are not level indices.
  db.levels.push_back(MakeLevel(LevelType::GEM_RUSH, {MakeBlock(BlockType::START)}));
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::START)}));
  db.Init();
  // Stops the test on a wrong size, since the lines below index the list.
  ASSERT_EQ(db.jellyRushes.size(), 2u);
  EXPECT_EQ(db.jellyRushes[0], &db.levels[0]);
  EXPECT_EQ(db.jellyRushes[1], &db.levels[2]);
  // Running again rebuilds rather than appends.
  db.Init();
  EXPECT_EQ(db.jellyRushes.size(), 2u);
}

TEST(LevelDatabaseInit, WithoutBaitsNothingResolvesButJellyRushesAreBuilt) {
  LevelDatabase db = SmallDatabase();
  // Walls and gems keep their filled tables and the block uses valid identifiers 0 and 0, yet an
  // empty bait table alone is enough to leave them null.
  db.baits.clear();
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::STRAIGHT_LINE, 0, 0)}));
  db.Init();
  EXPECT_EQ(db.levels[0].bait, nullptr);
  EXPECT_EQ(db.levels[0].blocks[0].obstacle, nullptr);
  EXPECT_EQ(db.levels[0].blocks[0].gemPattern, nullptr);
  EXPECT_EQ(db.jellyRushes.size(), 1u);
}

TEST(LevelDatabaseInit, MissingWallOrGemTableLeavesThatReferenceOnly) {
  LevelDatabase db = SmallDatabase();
  // Unlike an empty bait table, an empty wall table does not keep the gem pattern from resolving.
  db.obstacles.clear();
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::STRAIGHT_LINE, 0, 0)}));
  db.Init();
  EXPECT_EQ(db.levels[0].blocks[0].obstacle, nullptr);
  EXPECT_EQ(db.levels[0].blocks[0].gemPattern, &db.gemPatterns[0]);
}

TEST(LevelDatabaseInit, IdentifiersPastTheirTableStayUnresolvedInsteadOfReadingPastIt) {
  LevelDatabase db = SmallDatabase();
  // Wall 2 and bait 2 are exactly one past the last entry, which catches an off-by-one bound; gem
  // pattern 7 lies well beyond.
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::STRAIGHT_LINE, 2, 7)}, 2));
  db.Init();
  EXPECT_EQ(db.levels[0].bait, nullptr);
  EXPECT_EQ(db.levels[0].blocks[0].obstacle, nullptr);
  EXPECT_EQ(db.levels[0].blocks[0].gemPattern, nullptr);
}

TEST(LevelDatabaseInit, RunningAgainDropsReferencesIntoTablesThatWentAway) {
  LevelDatabase db = SmallDatabase();
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::STRAIGHT_LINE, 0, 0)}));
  db.Init();
  ASSERT_NE(db.levels[0].blocks[0].obstacle, nullptr);
  // Clearing the table destroys the entry the block points to, so Init has to reset the pointer to
  // null and not merely skip the lookup.
  db.obstacles.clear();
  db.Init();
  EXPECT_EQ(db.levels[0].blocks[0].obstacle, nullptr);
}

TEST(LevelDatabaseCopy, ACopyPointsIntoItsOwnTables) {
  LevelDatabase db = SmallDatabase();
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::STRAIGHT_LINE, 1, 1)}, 1));
  db.Init();
  // This is copy construction; the assignment further down takes the other path, and both must
  // avoid keeping pointers into the source.
  LevelDatabase copy = db;
  EXPECT_EQ(copy.levels[0].bait, &copy.baits[1]);
  EXPECT_EQ(copy.levels[0].blocks[0].obstacle, &copy.obstacles[1]);
  EXPECT_EQ(copy.levels[0].blocks[0].gemPattern, &copy.gemPatterns[1]);
  ASSERT_EQ(copy.jellyRushes.size(), 1u);
  EXPECT_EQ(copy.jellyRushes[0], &copy.levels[0]);

  LevelDatabase fresh = SmallDatabase();
  fresh.levels = db.levels;  // copied levels still point into db
  LevelDatabase uninitialised;
  uninitialised = fresh;
  EXPECT_EQ(uninitialised.levels[0].bait, nullptr);  // not resolved until Init, never into another database
}

TEST(LevelDatabaseLookup, GetLevelAndGetLevelBlockRefuseIndicesOutside) {
  // No Init here: these lookups depend only on the lists, and valid indices run from 0 to size -
  // 1.
  LevelDatabase db;
  db.levels.push_back(MakeLevel(LevelType::JELLY_RUSH, {MakeBlock(BlockType::START), MakeBlock(BlockType::FINISH)}));
  db.levels.push_back(MakeLevel(LevelType::GEM_RUSH, {MakeBlock(BlockType::START)}));
  EXPECT_EQ(db.GetLevel(-1), nullptr);
  EXPECT_EQ(db.GetLevel(2), nullptr);
  EXPECT_EQ(db.GetLevel(1), &db.levels[1]);
  const Level& l = db.levels[0];
  EXPECT_EQ(l.GetLevelBlock(-1), nullptr);
  EXPECT_EQ(l.GetLevelBlock(2), nullptr);
  EXPECT_EQ(l.GetLevelBlock(1), &l.blocks[1]);
}

TEST(LevelDatabaseLookup, EveryLevelIndexHasTheWorldOfItsRangeAndPastTheEndTheLast) {
  LevelDatabase db;
  // Only the first entry names std::tuple, because the list's element type is deduced from it and
  // the others convert to it. Both level bounds are inclusive.
  for (auto [name, first, last] : {std::tuple{"Meadow", 0, 19}, {"Sunset", 20, 39}, {"Night", 40, 44}}) {
    LevelWorld w;
    w.name = name;
    w.firstLevel = first;
    w.lastLevel = last;
    db.worlds.push_back(w);
  }
  const struct {
    int level;
    int world;
  } cases[] = {{0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 2}, {44, 2}, {45, 2}, {999, 2}, {INT_MAX, 2}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(db.GetWorldIndex(c.level), c.world);
    // Comparing addresses shows that GetWorld returns the list's own element, not a temporary
    // copy.
    EXPECT_EQ(&db.GetWorld(c.level), &db.worlds[size_t(c.world)]);
  }
  // A copy answers from its own list.
  LevelDatabase copy = db;
  EXPECT_EQ(&copy.GetWorld(25), &copy.worlds[1]);
}

TEST(LevelRecords, EnumNamesRoundTripAndUnknownNamesAreRefused) {
  // Relies on the block types being numbered from 0 without gaps, so that casting i reaches every
  // one.
  for (int i = 0; i < Level::BLOCK_TYPE_COUNT; ++i) {
    auto parsed = Level::ParseBlockType(Level::BlockTypeName(BlockType(i)));
    ASSERT_TRUE(parsed.has_value()) << i;
    EXPECT_EQ(int(*parsed), i);
  }
  EXPECT_STREQ(Level::BlockTypeName(BlockType::TRAMPLIN), "TRAMPLIN");
  EXPECT_STREQ(Level::BlockTypeName(BlockType::DESCENDING_RAILS), "DESCENDING_RAILS");
  // Pins the number itself: reordering the enum would still pass the round trip above, but not
  // this.
  EXPECT_EQ(int(BlockType::ASCENDING_RAILS), 8);
  // Names match by exact case, and a failed parse gives an empty optional instead of a default
  // type.
  EXPECT_FALSE(Level::ParseBlockType("straight_line").has_value());
  EXPECT_FALSE(Level::ParseBlockType("").has_value());
  EXPECT_EQ(Level::ParseLevelType("GEM_RUSH"), LevelType::GEM_RUSH);
  EXPECT_FALSE(Level::ParseLevelType("BAIT").has_value());
  // A value outside the enum still yields a printable string, so the name can go straight into a
  // message.
  EXPECT_STREQ(Level::BlockTypeName(BlockType(42)), "?");
}

TEST(LevelRecords, NewWallIsAllOpenAndGemPositionsFollowTheLayout) {
  Obstacle o;
  for (int i = 0; i < Obstacle::SIZE; ++i)
    for (int j = 0; j < Obstacle::SIZE; ++j) EXPECT_FALSE(o.IsSolid(i, j));
  // The first index picks the entry of lines, the second the cell within it. Asking for the
  // mirrored cell (14, 3) as well catches swapped indices.
  o.lines[3].line[14] = true;
  EXPECT_TRUE(o.IsSolid(3, 14));
  EXPECT_FALSE(o.IsSolid(14, 3));
  EXPECT_FALSE(o.IsSolid(15, 0));

  Vec3 a = GemPattern::LocalPosition({0, 0, 0});
  EXPECT_FLOAT_EQ(a.x, -0.75f);
  EXPECT_FLOAT_EQ(a.y, 0.25f);
  EXPECT_FLOAT_EQ(a.z, 4.0f);
  // Compared with the position for {0, 0, 0}, two steps in the first index add 1.125 to x, one in
  // the second adds 0.5 to y, and three in the third take 3 off z: higher third indices lie nearer
  // zero.
  Vec3 b = GemPattern::LocalPosition({2, 1, 3});
  EXPECT_FLOAT_EQ(b.x, 0.375f);
  EXPECT_FLOAT_EQ(b.y, 0.75f);
  EXPECT_FLOAT_EQ(b.z, 1.0f);
}

TEST(ColorPresetCopy, KeepsTheColoursWithAlphaOneAndNoName) {
  // No alpha below is 1, so one carried over unchanged would show, and the colours all differ, so
  // swapped fields would too.
  ColorPreset p;
  p.name = "theme";
  p.backgroundStart = {0.1f, 0.2f, 0.3f, 0.5f};
  p.backgroundFinish = {0.4f, 0.5f, 0.6f, 0.5f};
  p.platformBody = {0.7f, 0.8f, 0.9f, 0.5f};
  p.platformSurface = {0.15f, 0.25f, 0.35f, 0.5f};
  p.obstacleBody = {0.45f, 0.55f, 0.65f, 0.5f};
  p.obstacleSurface = {0.75f, 0.85f, 0.95f, 0.5f};
  p.railBody = {0.01f, 0.02f, 0.03f, 0.0f};
  p.railSurface = {0.04f, 0.05f, 0.06f, 0.2f};
  p.railPart = {0.07f, 0.08f, 0.09f, 0.9f};
  ColorPreset c = p.Copy();
  EXPECT_TRUE(c.name.empty());
  // Pointers to members let one loop compare the fields; a colour added to ColorPreset is checked
  // only once it is listed here. For backgroundStart the loop expects 0.1, 0.2, 0.3 with alpha 1.
  Color ColorPreset::*all[] = {&ColorPreset::backgroundStart, &ColorPreset::backgroundFinish,
                               &ColorPreset::platformBody,    &ColorPreset::platformSurface,
                               &ColorPreset::obstacleBody,    &ColorPreset::obstacleSurface,
                               &ColorPreset::railBody,        &ColorPreset::railSurface,
                               &ColorPreset::railPart};
  for (auto m : all) EXPECT_EQ(c.*m, (p.*m).WithAlpha(1.0f));
}

TEST(ProjectDatabaseTemplates, EveryBlockTypeHasItsOwnTemplate) {
  ProjectDatabase pd;
  EXPECT_EQ(pd.BlockTemplate(BlockType::STRAIGHT_LINE), pd.straitLine);
  EXPECT_EQ(pd.BlockTemplate(BlockType::TRAMPLIN), pd.tramplin);
  EXPECT_EQ(pd.BlockTemplate(BlockType::DESCENDING_RAILS), pd.descendingRails);
  // A set drops duplicates, so its size equals the number of block types only if no two share a
  // template. A single empty name would still count as distinct, hence the separate check for it.
  std::set<std::string> names;
  for (int i = 0; i < Level::BLOCK_TYPE_COUNT; ++i) names.insert(pd.BlockTemplate(BlockType(i)));
  EXPECT_EQ(names.size(), size_t(Level::BLOCK_TYPE_COUNT));
  EXPECT_FALSE(names.count(""));
}
