// The ghost is drawn only: with a best run in the saves, `autoplay` and `sim` print the same with
// the ghost on as with the GHOST switch off (the switch's own key aside).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "platform/core/World.h"
#include "platform/storage/BestRunStore.h"
#include "runners/GhostRunner.h"
#include "scene/Game.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
  fs::path root = fs::temp_directory_path() / ("squish-ghost-" + std::to_string(getpid()));
  Folders() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Folders() { fs::remove_all(root); }
  std::string Copy(const std::string& from, const std::string& name) {
    fs::copy(root / from, root / name, fs::copy_options::recursive);
    return (root / name).string();
  }
};

HeadlessOptions On(const std::string& folder) {
  HeadlessOptions o;
  o.dataDir = folder;
  return o;
}

// Turns the ghost off in the saves of folder, as the switch does.
void SwitchOff(const std::string& folder) {
  std::ostringstream out;
  Driver driver(On(folder), out);
  std::string error;
  ASSERT_TRUE(driver.Launch(error)) << error;
  ASSERT_TRUE(driver.Run("{\"store\": {\"isGhost\": 0}}", error)) << error;
}

// The second play of level 2 with the bot, a snapshot every third of a second; the number of
// snapshots at which the ghost was up.
std::vector<std::string> SecondPlay(const std::string& folder, int& ghostUp) {
  std::ostringstream out;
  Driver driver(On(folder), out);
  InstallBot(driver);
  std::string error;
  EXPECT_TRUE(driver.Launch(error)) << error;
  std::vector<std::string> lines = {"{\"store\": {\"Level\": 1}}", "{\"relaunch\": true}", "{\"frames\": 1}",
                                    "{\"bot\": true}"};
  for (int i = 0; i < 60; ++i) {
    lines.push_back("{\"frames\": 20}");
    lines.push_back("{\"snapshot\": true}");
  }
  ghostUp = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(driver.Run(line, error)) << line << ": " << error;
    SceneObject* body = driver.game().world().Find(GhostRunner::BODY);
    ghostUp += body && body->activeInHierarchy() ? 1 : 0;
  }
  std::vector<std::string> snapshots;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    nlohmann::json snapshot = nlohmann::json::parse(line);
    snapshot["store"].erase(GhostRunner::IS_GHOST);
    snapshots.push_back(snapshot.dump());
  }
  return snapshots;
}

TEST(GhostIdentity, AutoplayAndSimPrintTheSameWithTheGhostOnAndOff) {
  Folders folders;
  const std::string base = (folders.root / "base").string();
  {
    // The first play: best runs of levels 2 and 3.
    std::ostringstream out;
    AutoplaySummary summary;
    ASSERT_TRUE(RunAutoplay(On(base), 1, 2, out, summary)) << out.str();
  }
  const std::string autoOn = folders.Copy("base", "auto-on"), autoOff = folders.Copy("base", "auto-off");
  const std::string simOn = folders.Copy("base", "sim-on"), simOff = folders.Copy("base", "sim-off");
  SwitchOff(autoOff);
  SwitchOff(simOff);

  std::ostringstream on, off;
  AutoplaySummary onSummary, offSummary;
  ASSERT_TRUE(RunAutoplay(On(autoOn), 1, 2, on, onSummary));
  ASSERT_TRUE(RunAutoplay(On(autoOff), 1, 2, off, offSummary));
  EXPECT_EQ(on.str(), off.str());
  EXPECT_NE(on.str().find("level  2 JELLY_RUSH finished"), std::string::npos) << on.str();

  int upOn = 0, upOff = 0;
  const std::vector<std::string> withGhost = SecondPlay(simOn, upOn);
  const std::vector<std::string> without = SecondPlay(simOff, upOff);
  EXPECT_GT(upOn, 20) << "the ghost ran in the play it is compared in";
  EXPECT_EQ(upOff, 0);
  ASSERT_EQ(withGhost.size(), 60u);
  ASSERT_EQ(withGhost.size(), without.size());
  for (size_t i = 0; i < withGhost.size(); ++i) EXPECT_EQ(withGhost[i], without[i]) << "snapshot " << i;
}

}  // namespace
