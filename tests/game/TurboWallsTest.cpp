// At full turbo the track glides into the turbo theme while the sky turns to its fiery gradient;
// the walls are what the player must read on it, so they must stand out from every row of that
// gradient, on their lit faces and in shade alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "level/SharedNumbers.h"
#include "platform/render/Material.h"
#include "platform/ui/Contrast.h"

namespace {

struct TurboWallsTest : ::testing::Test {
  std::unique_ptr<Game> game;
  GameController* g = nullptr;

  void SetUp() override {
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    game->world().StepFrames(1);
    g = game->refs().game;
    ASSERT_EQ(g->GetCurrentLevelType(), Level::LevelType::JELLY_RUSH);
  }
};

TEST_F(TurboWallsTest, AtFullTurboTheWallsStandOutFromTheWholeSky) {
  g->turboLevel = FULL_TURBO;
  g->ChangeTurbo();
  // The track's colours and the sky both glide by steps of 0.01 a channel: 200 steps arrive.
  for (int i = 0; i < 200; ++i) g->FixedUpdate();
  ASSERT_FALSE(g->presetTransition);
  ASSERT_FALSE(g->hasToChange);
  // The world's sky is fitted to the walls' new colours as the next frame is drawn.
  game->world().StepFrames(1);
  GradientBackground* sky = game->refs().background;
  ASSERT_NE(sky, nullptr);
  ASSERT_TRUE(sky->backgroundTexture);
  ASSERT_EQ(sky->startColor, game->content().levelDatabase.turboPreset.backgroundStart) << "the turbo sky is up";

  struct Face {
    const char* name;
    Color colour;
  };
  const Face faces[] = {{"wall front", g->obstacleSurface->GetColor("_main_color")},
                        {"wall body", g->obstacleBody->GetColor("_main_color")}};
  // The lit shader scales a face's colour from about 0.6 in shade to a little over 1 facing the sun.
  const float light[] = {0.6f, 1.0f, 1.1f};
  for (const Face& face : faces)
    for (float k : light)
      for (const Color& row : sky->backgroundTexture->pixels) {
        const Color seen(std::min(face.colour.r * k, 1.0f), std::min(face.colour.g * k, 1.0f),
                         std::min(face.colour.b * k, 1.0f), 1.0f);
        EXPECT_GE(Contrast::Ratio(seen, row.WithAlpha(1.0f)), Contrast::LARGE_TEXT_RATIO)
            << face.name << " lit " << k << " against the sky (" << row.r << ", " << row.g << ", " << row.b << ")";
      }
}

}  // namespace
