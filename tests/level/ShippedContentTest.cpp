#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "level/ContentLoader.h"
#include "level/LevelGenerator.h"
#include "level/PathGraph.h"
#include "platform/core/Random.h"

namespace {

// The static locals load the folder on the first call only, and content must be declared before
// problems because loading fills it. The loop runs on each call, so a loading problem fails every
// test that asks for the content, whichever runs first.
const GameContent& Shipped() {
  static GameContent content;
  static std::vector<ContentProblem> problems = ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content);
  for (const auto& p : problems) ADD_FAILURE() << p.Text();
  return content;
}

// The width scales at which the runner fits through a wall, for a character 1 x 1 unit (5 x 5 cells)
// at scale 1 that squeezes with width + height scale = 2 and runs on the bottom row, centred on
// column 7. Sampled in steps of 0.05 between the squeeze limits 0.25 and 1.75.
std::vector<float> FittingWidths(const Obstacle& o) {
  std::vector<float> fits;
  // 31 samples, from 0.25 at step 0 to 1.75 at step 30.
  for (int step = 0; step <= 30; ++step) {
    float sx = 0.25f + 0.05f * float(step);
    float sy = 2.0f - sx;
    float halfWidth = 0.5f * sx, height = sy;
    bool clear = true;
    for (int i = 0; i < Obstacle::SIZE && clear; ++i)
      for (int j = 0; j < Obstacle::SIZE && clear; ++j) {
        if (!o.IsSolid(i, j)) continue;
        // Centre of a cell 0.2 units wide. Column 7 lands on x = 0, and rows count from the top,
        // so row 14 has its centre at 0.1 and rests on the ground.
        float x = 0.2f * float(i) - 1.4f, y = 2.9f - 0.2f * float(j);
        // The small slack lets an edge that merely touches a cell pass. At scale 1 the half width
        // is 0.5, so column 9, whose near edge is at 0.3, is hit, while column 10, starting at
        // 0.5, is not.
        bool acrossHit = std::abs(x) - 0.1f < halfWidth - 1e-4f;
        bool heightHit = y - 0.1f < height - 1e-4f;
        clear = !(acrossHit && heightHit);
      }
    if (clear) fits.push_back(sx);
  }
  return fits;
}

}  // namespace

// Shipped() adds a failure for each loading problem, so this fails on those even when levels were
// read.
TEST(ShippedContent, LoadsWithoutAProblem) {
  EXPECT_FALSE(Shipped().levelDatabase.levels.empty());
}

TEST(ShippedContent, HasEnoughOfEverything) {
  const LevelDatabase& db = Shipped().levelDatabase;
  EXPECT_GE(db.levels.size(), 30u);
  EXPECT_GE(db.obstacles.size(), 10u);
  EXPECT_GE(db.gemPatterns.size(), 6u);
  EXPECT_GE(db.colorPresets.size(), 5u);
  EXPECT_GE(db.baits.size(), 3u);
  EXPECT_GE(db.skins.size(), 12u);
  EXPECT_GE(db.skinGroups.size(), 2u);
  EXPECT_FALSE(db.generatorPresets.empty());
}

// Five worlds of twenty levels, in list order; a longer list stays in the last.
TEST(ShippedContent, LevelsFallIntoFiveWorldsOfTwenty) {
  const LevelDatabase& db = Shipped().levelDatabase;
  ASSERT_EQ(db.worlds.size(), 5u);
  std::set<std::string> names;
  for (const LevelWorld& w : db.worlds) names.insert(w.name);
  EXPECT_EQ(names.size(), 5u);
  for (int level = 0; level < 120; ++level) EXPECT_EQ(db.GetWorldIndex(level), std::min(level / 20, 4)) << level;
}

TEST(ShippedContent, BaitChasesComeInGroupsOfThreeWithGemRushesBetween) {
  const LevelDatabase& db = Shipped().levelDatabase;
  ASSERT_EQ(db.levels.front().type, LevelType::JELLY_RUSH);
  int run = 0, rushes = 0;
  // Runs one step past the last level to close a final run of bait chases. The size test comes
  // first, so that step never reads past the list and is not counted as a gem rush.
  for (size_t i = 0; i <= db.levels.size(); ++i) {
    if (i < db.levels.size() && db.levels[i].type == LevelType::JELLY_RUSH) {
      ++run;
      continue;
    }
    EXPECT_EQ(run % 3, 0) << "bait chases before level " << i;
    EXPECT_LE(run, 6) << "bait chases before level " << i;
    run = 0;
    rushes += i < db.levels.size();
  }
  EXPECT_GE(rushes, 4);
  // The three baits of a group are three different ones.
  for (size_t g = 0; g + 2 < db.jellyRushes.size(); g += 3) {
    // Taking entries in threes matches the groups because each run between gem rushes is a
    // multiple of three long.
    std::set<int> baits{db.jellyRushes[g]->baitID, db.jellyRushes[g + 1]->baitID, db.jellyRushes[g + 2]->baitID};
    EXPECT_EQ(baits.size(), 3u) << "group " << g / 3;
  }
}

TEST(ShippedContent, LevelsGrowHarder) {
  const LevelDatabase& db = Shipped().levelDatabase;
  auto walls = [](const Level& l) {
    int n = 0;
    for (const auto& b : l.blocks) n += b.obstacle ? b.ammountOfObstacles : 0;
    return n;
  };
  // Walls of the bait chases, per third of the list, in all and per block: later chases are not
  // only longer, their walls stand closer together.
  size_t n = db.jellyRushes.size();
  double w[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    size_t third = std::min<size_t>(2, 3 * i / n);
    w[third] += walls(*db.jellyRushes[i]);
    b[third] += double(db.jellyRushes[i]->blocks.size());
  }
  EXPECT_LT(w[0], w[1]);
  EXPECT_LT(w[1], w[2]);
  EXPECT_LT(w[0] / b[0], w[1] / b[1]);
  EXPECT_LT(w[1] / b[1], w[2] / b[2]);
  // The first wall of the list lets any shape through; the last third needs tight squeezes.
  ASSERT_NE(db.levels[0].blocks[2].obstacle, nullptr);
  EXPECT_EQ(FittingWidths(*db.levels[0].blocks[2].obstacle).size(), 31u);
}

TEST(ShippedContent, EveryBlockKindIsUsedInBothHalves) {
  const LevelDatabase& db = Shipped().levelDatabase;
  for (BlockType t : {BlockType::TURN_LEFT, BlockType::TURN_RIGHT, BlockType::RAILS, BlockType::ASCENDING_RAILS,
                      BlockType::DESCENDING_RAILS, BlockType::TRAMPLIN}) {
    // Index 0 is the first half of the level list and 1 the second: with 30 levels, 2 * 14 / 30 is
    // 0 and 2 * 15 / 30 is 1.
    int counts[2] = {0, 0};
    for (size_t i = 0; i < db.levels.size(); ++i)
      for (const auto& b : db.levels[i].blocks) counts[2 * i / db.levels.size()] += b.type == t;
    EXPECT_GT(counts[0], 0) << Level::BlockTypeName(t);
    EXPECT_GT(counts[1], 0) << Level::BlockTypeName(t);
  }
}

TEST(ShippedContent, WallsNeedTallThinWideFlatAndInBetweenShapesAndAllArePassable) {
  const LevelDatabase& db = Shipped().levelDatabase;
  int thin = 0, flat = 0, between = 0;
  for (const Obstacle& o : db.obstacles) {
    std::vector<float> fits = FittingWidths(o);
    ASSERT_FALSE(fits.empty()) << o.name << " cannot be passed by any squeeze";
    float lo = fits.front(), hi = fits.back();
    // Width and height scales add up to 2, so a wall whose widest fit is 0.65 needs a height of at
    // least 1.35, and a flat one is the reverse. The groups may overlap: a wall passed only at 0.6
    // counts as both thin and in between.
    thin += hi <= 0.65f;
    flat += lo >= 1.35f;
    between += lo >= 0.55f && hi <= 1.45f;
    EXPECT_FALSE(o.IsSolid(o.baitPoint.x, o.baitPoint.y)) << o.name;
    // The bait hole is its own: the bait point is not in the runner's opening.
    EXPECT_TRUE(o.IsSolid(o.baitPoint.x, o.baitPoint.y + 1) || o.baitPoint.y == 14) << o.name;
  }
  EXPECT_GE(thin, 2);
  EXPECT_GE(flat, 1);
  EXPECT_GE(between, 3);
}

TEST(ShippedContent, ThemesSkinsAndEconomyFitTogether) {
  const GameContent& c = Shipped();
  const LevelDatabase& db = c.levelDatabase;
  // The three fixed presets sit outside the colorPresets list, so they are added by hand to get
  // the same check.
  std::vector<const ColorPreset*> presets{&db.turboPreset, &db.gemRushPreset, &db.defaultPreset};
  for (const auto& p : db.colorPresets) presets.push_back(&p);
  for (const ColorPreset* p : presets) {
    for (Color col : {p->backgroundStart, p->backgroundFinish, p->platformBody, p->platformSurface, p->obstacleBody,
                      p->obstacleSurface, p->railBody, p->railSurface, p->railPart})
      EXPECT_EQ(col.a, 1.0f) << p->name;
  }
  // One shop page per group, and dearer groups later.
  for (const std::string& g : db.skinGroups) {
    long count = std::count_if(db.skins.begin(), db.skins.end(), [&](const Skin& s) { return s.group == g; });
    EXPECT_GE(count, 1) << g;
    EXPECT_LE(count, 6) << g;
  }
  // Equal neighbouring costs pass; only a drop from one group to the next fails.
  EXPECT_TRUE(std::is_sorted(db.skinGroupCosts.begin(), db.skinGroupCosts.end()));
  // The first three baits caught are enough for the cheapest group, before counting a single gem.
  const GameSettings& s = c.gameSettings;
  // Counts the starting gems plus two ordinary rewards and one mega reward, against the lowest
  // price in the list.
  EXPECT_GE(s.basicGemsAmount + 2 * s.baitReward + s.megaBaitReward,
            *std::min_element(db.skinGroupCosts.begin(), db.skinGroupCosts.end()));
  EXPECT_GT(s.adsRewardMultiplier, 1);
}

TEST(ShippedContent, EveryGeneratorPresetGivesLevelsThatValidate) {
  const GameContent& c = Shipped();
  LevelGenerator gen(&c.levelDatabase);
  std::vector<Level> levels;
  for (const LevelGeneratorPreset& p : c.levelDatabase.generatorPresets) {
    // Reseeded for each preset, so its ten levels do not depend on how many presets come before
    // it.
    Random random(77);
    for (int i = 0; i < 10; ++i) {
      Level l;
      std::string error;
      ASSERT_TRUE(gen.Generate(p, random, l, error)) << p.name << ": " << error;
      EXPECT_EQ(l.type, p.levelType);
      levels.push_back(l);
    }
  }
  std::map<std::string, std::string> texts;
  // The real files are read as raw text so that the generated levels are validated against the
  // actual walls, gem patterns and baits they refer to.
  for (const char* name : ContentLoader::FILES) {
    std::string path = std::string(SQUISH_RUN_ASSETS) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    texts[name] = text;
  }
  // Must come after the loop, so that the generated levels replace any text read under the same
  // name.
  texts[ContentLoader::LEVELS_FILE] = ContentLoader::LevelsToJson(levels);
  GameContent back;
  std::vector<ContentProblem> problems = ContentLoader::LoadTexts(texts, back);
  for (const auto& p : problems) ADD_FAILURE() << p.Text();
  // The count shows that no generated level was dropped while loading.
  EXPECT_EQ(back.levelDatabase.levels.size(), levels.size());
}

// A colour's lightness and its two colour axes (CIE L*a*b*, D65), in which a distance of about 2
// is just seen and 15 reads as another colour at a glance.
Vec3 Lab(const Color& c) {
  auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  const float r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116.0f * f(y) - 16.0f, 500.0f * (f(x) - f(y)), 200.0f * (f(y) - f(z))};
}

TEST(ShippedContent, NoTwoSkinsShareAColourAtAGlance) {
  const LevelDatabase& db = Shipped().levelDatabase;
  for (size_t i = 0; i < db.skins.size(); ++i)
    for (size_t j = i + 1; j < db.skins.size(); ++j)
      EXPECT_GE(glm::distance(Lab(db.skins[i].color), Lab(db.skins[j].color)), 15.0f)
          << db.skins[i].name << " and " << db.skins[j].name;
}
