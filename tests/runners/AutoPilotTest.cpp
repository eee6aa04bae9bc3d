// The pilot's reading of the walls and the track ahead.
#include "level/Obstacle.h"
#include "RunnerTestKit.h"

namespace runners_test {
namespace {

// A wall whose opening spans columns [c0, c1] and the rows [r0, 14] at the bottom.
Obstacle Opening(int c0, int c1, int r0) {
  Obstacle o;
  for (int i = 0; i < Obstacle::SIZE; ++i)
    for (int j = 0; j < Obstacle::SIZE; ++j) o.lines[size_t(i)].line[size_t(j)] = !(i >= c0 && i <= c1 && j >= r0);
  return o;
}

TEST(AutoPilotWalls, ClearanceMeasuresTheGapToTheNearestSolidCell) {
  const Obstacle slot = Opening(6, 8, 3);  // 0.6 wide, 2.4 high
  struct Case {
    float width, bottom, clearance;
  };
  const Case cases[] = {
      {0.6f, 0.0f, 0.0f},    // touches both sides
      {0.4f, 0.0f, 0.1f},    // 0.1 each side
      {0.8f, 0.0f, -0.1f},   // 0.1 into each side
      {0.25f, 0.0f, 0.175f},
      {0.25f, 0.7f, -0.05f},  // lifted: 1.75 high from 0.7 reaches 2.45, past the top at 2.4
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AutoPilot::Clearance(slot, c.width, c.bottom), c.clearance, 1e-4f) << c.width << " at " << c.bottom;
}

TEST(AutoPilotWalls, BestWidthIsTheWidestMarginOrNothing) {
  auto near = [](std::optional<float> w, float expected) { return w && std::abs(*w - expected) < 0.01f; };
  EXPECT_TRUE(near(AutoPilot::BestWidth(Opening(6, 8, 3), 0.03f), 0.25f)) << "tall and thin";
  EXPECT_TRUE(near(AutoPilot::BestWidth(Opening(1, 13, 12), 0.03f), 1.75f)) << "wide and flat";
  // 1.4 wide and 0.8 high: widths 1.2 to 1.4 fit, and 1.27 keeps equal gaps at the side and top.
  EXPECT_TRUE(near(AutoPilot::BestWidth(Opening(4, 10, 11), 0.03f), 1.2667f));
  EXPECT_FALSE(AutoPilot::BestWidth(Opening(7, 7, 12), 0.0f)) << "a 0.2 x 0.6 hole fits no squeeze";
}

TEST(AutoPilotWalls, DragTurnsAWidthChangeIntoPixels) {
  // 100 pixels up take half a unit of width at the default scaling speed.
  EXPECT_FLOAT_EQ(AutoPilot::DragFor(1.15f, 0.65f, 100.0f), 100.0f);
  EXPECT_FLOAT_EQ(AutoPilot::DragFor(0.65f, 1.15f, 100.0f), -100.0f);
}

TEST_F(RunnerTest, PilotShapesForTheNextWallAndWidensForRails) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), WallsJson(WallId("SLOT"), 1),
                                               BlockJson("RAILS"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  AutoPilot bot(*player, *level);
  float first = bot.Step();
  EXPECT_EQ(first, AutoPilot::Settings{}.maxDragPerStep) << "a quick finger, not a jump";
  ASSERT_TRUE(bot.target());
  EXPECT_LE(*bot.target(), 0.6f) << "thin enough for the slot";
  for (int i = 0; i < 10; ++i) drag->Drag(bot.Step());
  EXPECT_NEAR(width(), *bot.target(), 1e-3f);
  EXPECT_EQ(bot.Step(), 0.0f) << "nothing to do once shaped";
  // Past the wall, with the rails ahead: wide.
  while (g->gameStage == GameStage::GAME && player->currentBlock < 3) {
    drag->Drag(bot.Step());
    Step();
  }
  ASSERT_EQ(player->currentBlock, 3);
  EXPECT_GE(width(), AutoPilot::Settings{}.railsWidth - 1e-3f) << "widened before the rails";
}

}  // namespace
}  // namespace runners_test
