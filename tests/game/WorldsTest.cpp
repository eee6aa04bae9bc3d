#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "game/WorldBackdrop.h"
#include "level/ContentLoader.h"
#include "level/LevelController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Contrast.h"
#include "scene/Game.h"
#include "scene/WorldScenery.h"

namespace {

GameContent Shipped() {
  GameContent c;
  std::vector<ContentProblem> problems = ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, c);
  EXPECT_TRUE(problems.empty());
  return c;
}

// Every theme a level can wear, and halfway through a glide to turbo from each.
std::vector<ColorPreset> EveryTheme(const LevelDatabase& db) {
  std::vector<ColorPreset> themes = db.colorPresets;
  themes.push_back(db.defaultPreset);
  themes.push_back(db.gemRushPreset);
  themes.push_back(db.turboPreset);
  size_t plain = themes.size();
  for (size_t i = 0; i < plain; ++i) {
    ColorPreset half = themes[i];
    half.name += " half turbo";
    half.obstacleSurface = Lerp(themes[i].obstacleSurface, db.turboPreset.obstacleSurface, 0.5f);
    half.backgroundStart = Lerp(themes[i].backgroundStart, Color(0.35f, 0.35f, 0.35f), 0.5f);
    themes.push_back(half);
  }
  return themes;
}

void ExpectApart(const Color& seen, const Color& surface, const std::string& what) {
  for (const Color& face : WorldBackdrop::WallFaces(surface))
    EXPECT_GE(Contrast::Ratio(seen.WithAlpha(1.0f), face), WorldBackdrop::MIN_RATIO) << what;
}

// What an opening shows of the sky (the gradient's rows up to the walls' top, the low clouds)
// and of the scenery, for every world and theme, keeps 3:1 against the wall's face: painted and lit.
TEST(Worlds, EveryOpeningKeepsContrastAgainstTheSkyAndSceneryBehindIt) {
  GameContent c = Shipped();
  const LevelDatabase& db = c.levelDatabase;
  ASSERT_EQ(db.worlds.size(), 5u);
  for (const LevelWorld& w : db.worlds)
    for (const ColorPreset& theme : EveryTheme(db))
      for (float share : {WorldBackdrop::THEME_SHARE, 0.65f, 1.0f}) {
        const std::string what = w.name + " / " + theme.name + " / theme share " + std::to_string(share);
        Color rows[GradientBackground::ROWS];
        Color cloud = w.sky.cloudColor;
        WorldBackdrop::ComposeSky(w.sky, theme.backgroundStart, theme.backgroundFinish, share, theme.obstacleSurface,
                                  rows, GradientBackground::ROWS, cloud);
        for (int row = 0; row < GradientBackground::ROWS; ++row)
          if ((float(row) + 0.5f) / float(GradientBackground::ROWS) <= WorldBackdrop::WALL_ZONE_TOP + 1e-4f)
            ExpectApart(rows[row], theme.obstacleSurface, what + " row " + std::to_string(row));
        ExpectApart(cloud, theme.obstacleSurface, what + " cloud");
        WorldBackdrop::SceneryColors s = WorldBackdrop::FitScenery(w.scenery, theme.obstacleSurface);
        for (const Color& seen : {s.farHills, s.nearHills, s.ground, s.rock, s.crown})
          ExpectApart(seen, theme.obstacleSurface, what + " scenery");
      }
}

// The fit takes the one shared step the colours need: a light face darkens them (keeping the
// clouds lighter than their sky), a dark face lightens them, colours apart already stay.
TEST(Worlds, KeepingApartShiftsAllColoursTogether) {
  struct Case {
    const char* name;
    Color face;
    Color colors[2];
    bool darker;
    bool unchanged;
  };
  const Case cases[] = {
      {"light face", Color(1.0f, 0.7f, 0.55f), {Color(0.5f, 0.7f, 1.0f), Color(0.9f, 0.9f, 0.95f)}, true, false},
      {"dark face", Color(0.12f, 0.1f, 0.2f), {Color(0.3f, 0.35f, 0.5f), Color(0.2f, 0.4f, 0.3f)}, false, false},
      {"apart already", Color(1.0f, 1.0f, 0.8f), {Color(0.05f, 0.08f, 0.15f), Color(0.1f, 0.1f, 0.1f)}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Color fit[2] = {c.colors[0], c.colors[1]};
    WorldBackdrop::KeepApart(fit, 2, c.face);
    for (int i = 0; i < 2; ++i) {
      ExpectApart(fit[i], c.face, c.name);
      if (c.unchanged) {
        EXPECT_EQ(fit[i], c.colors[i]);
      } else if (c.darker) {
        EXPECT_LT(Contrast::Luminance(fit[i]), Contrast::Luminance(c.colors[i]));
      } else {
        EXPECT_GT(Contrast::Luminance(fit[i]), Contrast::Luminance(c.colors[i]));
      }
    }
    // The order of lightness is kept.
    EXPECT_EQ(Contrast::Luminance(fit[0]) < Contrast::Luminance(fit[1]),
              Contrast::Luminance(c.colors[0]) < Contrast::Luminance(c.colors[1]));
  }
}

// The theme tints the world's sky at a level's start and takes over as it glides away for
// turbo; without a world sky the gradient is the theme's alone, as before worlds.
TEST(Worlds, TheThemeTintsTheSkyAndTakesOverForTurbo) {
  WorldSky sky;
  sky.top = Color(0.0f, 0.0f, 1.0f);
  sky.horizon = Color(0.0f, 0.0f, 1.0f);
  sky.ground = Color(0.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(WorldBackdrop::ThemeShare(0.0f), WorldBackdrop::THEME_SHARE);
  EXPECT_FLOAT_EQ(WorldBackdrop::ThemeShare(0.5f), 1.0f);
  EXPECT_GT(WorldBackdrop::ThemeShare(0.25f), WorldBackdrop::THEME_SHARE);
  Color rows[GradientBackground::ROWS], cloud;
  const Color black(0.0f, 0.0f, 0.0f);  // a wall any sky keeps apart from in its zone... nearly
  const Color red(1.0f, 0.0f, 0.0f);
  WorldBackdrop::ComposeSky(sky, red, red, 1.0f, Color(0.0f, 0.0f, 0.0f), rows, GradientBackground::ROWS, cloud);
  // All theme above the walls' zone: exactly the theme.
  EXPECT_EQ(rows[GradientBackground::ROWS - 1], red);
  WorldBackdrop::ComposeSky(sky, red, red, WorldBackdrop::THEME_SHARE, black, rows, GradientBackground::ROWS, cloud);
  EXPECT_NEAR(rows[GradientBackground::ROWS - 1].r, WorldBackdrop::THEME_SHARE, 1e-5f);
  EXPECT_NEAR(rows[GradientBackground::ROWS - 1].b, 1.0f - WorldBackdrop::THEME_SHARE, 1e-5f);
}

struct ShippedGame : ::testing::Test {
  std::unique_ptr<Game> game;
  void SetUp() override {
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    game->world().StepFrames(1);
  }
  WorldScenery* scenery() {
    SceneObject* o = game->world().Find("World Scenery");
    return o ? o->GetComponent<WorldScenery>() : nullptr;
  }
  void SetUpLevel(int index) {
    GameController* g = game->refs().game;
    g->currentLevel = index;
    g->NextLevel(true);
    game->world().StepFrames(1);
  }
};

// The room a run takes: every drawn part of the level's blocks, widened by a wall's size and
// raised by the character's height.
std::vector<WorldScenery::Box> BuiltCorridor(SceneObject* level) {
  std::vector<WorldScenery::Box> out;
  const Vec3 room(3.0f + 1.75f, 1.75f, 3.0f + 1.75f);
  for (SceneObject* block : level->children()) {
    std::vector<MeshRenderer*> renderers;
    block->GetComponentsInChildren(renderers, true);
    for (MeshRenderer* r : renderers) {
      if (!r->mesh()) continue;
      const Mat4 m = r->object()->localToWorld();
      Vec3 lo(1e9f), hi(-1e9f);
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3& a = r->mesh()->boundsMin();
        const Vec3& b = r->mesh()->boundsMax();
        Vec3 p((corner & 1) ? b.x : a.x, (corner & 2) ? b.y : a.y, (corner & 4) ? b.z : a.z);
        Vec3 w(m * Vec4(p, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
      }
      out.push_back({lo - room, hi + Vec3(room.x, 3.0f + room.y, room.z)});
    }
  }
  return out;
}

// On every shipped level the islands keep out of the corridor, hang below the lowest part of the
// track (so never between the camera above it and the track), and come out the same each time.
TEST_F(ShippedGame, NoIslandIntersectsTheTrackCorridorOnAnyLevel) {
  WorldScenery* s = scenery();
  ASSERT_NE(s, nullptr);
  const LevelDatabase& db = game->content().levelDatabase;
  size_t shown = 0;
  for (int index = 0; index < int(db.levels.size()); ++index) {
    SCOPED_TRACE("level " + std::to_string(index + 1));
    SetUpLevel(index);
    ASSERT_EQ(s->shownLevel(), index);
    std::vector<WorldScenery::Box> corridor = BuiltCorridor(game->refs().levelContainer);
    ASSERT_FALSE(corridor.empty());
    float lowest = 1e9f;
    for (const WorldScenery::Box& b : corridor) lowest = std::min(lowest, b.min.y);
    const std::vector<WorldScenery::Prop>& props = s->props();
    shown += props.size();
    for (const WorldScenery::Prop& p : props) {
      EXPECT_LT(p.bounds.max.y, lowest) << "an island reaches into the track's height";
      for (const WorldScenery::Box& b : corridor) ASSERT_FALSE(p.bounds.Overlaps(b)) << "an island in the corridor";
    }
    std::vector<WorldScenery::Prop> again;
    WorldScenery::Place(db.levels[size_t(index)], index, db.GetWorld(index).scenery.density, again);
    ASSERT_EQ(again.size(), props.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].position, props[i].position);
  }
  EXPECT_GT(shown, db.levels.size() * 4) << "the worlds have islands to show";
}

// A level set-up shows its world: the gradient is the world's sky, not the theme's alone, and the
// islands' pool is reused (no object made per level).
TEST_F(ShippedGame, EachLevelSetUpShowsItsWorldFromThePool) {
  WorldScenery* s = scenery();
  ASSERT_NE(s, nullptr);
  const LevelDatabase& db = game->content().levelDatabase;
  SceneObject* root = game->world().Find("World Scenery");
  ASSERT_NE(root, nullptr);
  const size_t pool = root->children().size();
  EXPECT_EQ(pool, size_t(WorldScenery::MAX_PROPS));
  for (int index : {0, 20, 40, 1, 41}) {
    SetUpLevel(index);
    const GradientBackground* bg = game->refs().background;
    EXPECT_EQ(bg->worldSky(), &db.GetWorld(index).sky);
    const Color top = bg->backgroundTexture->GetPixel(0, GradientBackground::ROWS - 1);
    const Color themeTop = game->refs().game->currentPreset.backgroundFinish;
    EXPECT_NE(top, themeTop) << "level " << index + 1 << " shows the theme's gradient alone";
    EXPECT_EQ(root->children().size(), pool);
    EXPECT_LE(s->props().size(), pool);
  }
}

}  // namespace
