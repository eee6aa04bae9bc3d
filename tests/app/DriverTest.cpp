// The driver in long headless sessions: what it records for its snapshots stays the size of what
// happened since the last one, and nothing a snapshot owes is lost on the way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "game/GameController.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/HeadlessVibration.h"
#include "platform/storage/MemoryKeyValueStore.h"

namespace {

struct DriverTest : ::testing::Test {
  std::ostringstream out;
  Driver driver{HeadlessOptions{}, out};

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(driver.Launch(error)) << error;
  }
  World& world() { return driver.game().world(); }
  void Run(const std::string& line) {
    std::string error;
    ASSERT_TRUE(driver.Run(line, error)) << line << ": " << error;
  }
};

TEST_F(DriverTest, EverySnapshotHandsOutEachLogLineOnceAndTheLogKeepsNoneOfThem) {
  driver.Frames(2);
  driver.Snapshot();  // the start-up's lines
  GameController* g = driver.game().refs().game;
  for (int round = 0; round < 200; ++round) {
    nlohmann::json written = nlohmann::json::array();
    for (int i = 0; i < 30; ++i) {
      written.push_back("probe " + std::to_string(round) + "." + std::to_string(i));
      world().log().Info(written.back().get<std::string>());
    }
    if (round % 50 == 0) {  // and now and then a line of the game's own
      written.push_back("level - " + std::to_string(g->currentLevel + 1));
      g->NextLevel(false);
    }
    driver.Frames(1);
    ASSERT_EQ(driver.Snapshot()["log"], written) << "round " << round;
    ASSERT_TRUE(world().log().captured().empty())
        << "round " << round << ": " << world().log().captured().size() << " lines kept after they were handed out";
  }
  EXPECT_EQ(driver.Snapshot()["log"], nlohmann::json::array()) << "nothing since the last one";
}

// Autoplay takes no snapshot: a run of many levels keeps no more than a run of a few.
TEST_F(DriverTest, AutoplayKeepsNoMoreRecordsForMoreLevels) {
  Run(R"({"store": {"isSound": 1, "isHaptic": 1}})");
  InstallBot(driver);
  auto kept = [&] {
    return std::vector<size_t>{world().log().captured().size(), GetHeadlessAudio(world())->played().size(),
                               GetHeadlessVibration(world())->vibrations().size(),
                               GetHeadlessAds(world())->calls().size(),
                               dynamic_cast<MemoryKeyValueStore&>(*world().services().store).writes().size()};
  };
  AutoplaySummary summary;
  std::ostringstream report;
  ASSERT_TRUE(RunAutoplay(driver, 0, 2, report, summary)) << report.str();
  const std::vector<size_t> afterTwo = kept();
  GameController* g = driver.game().refs().game;
  ASSERT_TRUE(RunAutoplay(driver, g->currentLevel, 6, report, summary)) << report.str();
  ASSERT_GT(summary.gems, 0) << "gems rang and buzzed on the way";
  EXPECT_EQ(kept(), afterTwo) << "log lines, sounds, vibrations, advert calls, store writes";

  // The next snapshot still reports what happens after the run, and counts nothing twice.
  world().log().Info("after the run");
  nlohmann::json s = driver.Snapshot();
  ASSERT_FALSE(s["log"].empty());
  EXPECT_EQ(s["log"].back(), "after the run");
  EXPECT_EQ(s["sounds"], nlohmann::json::array());
  EXPECT_GE(s["music"]["started"].get<int>(), 0);
}

// A refused drag moves nothing: the shop's pages turn as before on the next good one.
TEST_F(DriverTest, ADragTooFarIsRefusedAndLeavesTheShopAsItWas) {
  driver.Frames(2);
  Run(R"({"press": "Customize Button Container"})");
  Run(R"({"seconds": 2})");
  for (const char* line : {R"({"shopdrag": [-1e39, 0]})", R"({"shopdrag": [0, 1e30]})", R"({"drag": [-20000, 0]})"}) {
    std::string error;
    EXPECT_FALSE(driver.Run(line, error)) << line;
    EXPECT_NE(error.find("is farther than one line can drag"), std::string::npos) << line << ": " << error;
  }
  EXPECT_EQ(driver.Snapshot()["shop"]["pageX"], 0.0);
  Run(R"({"shopdrag": [-300, 0]})");
  Run(R"({"shopdrag": [-10, 0]})");
  Run(R"({"release": true})");
  Run(R"({"seconds": 2})");
  nlohmann::json shop = driver.Snapshot()["shop"];
  EXPECT_EQ(shop["page"], 1);
  EXPECT_EQ(shop["pageX"], 0.0);
}

}  // namespace
