#pragma once
// A headless game with the shop at hand, on the shipped content or on a content folder whose
// skin table is made up for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scene/ShopScene.h"
#include "screens/UIController.h"
#include "shop/ShopController.h"

namespace shoptest {

// The frame of the selected skin and of the roulette's highlight.
constexpr Color RED = ShopController::SELECTED_FRAME;

inline std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A skin table of groups "G0", "G1", … with the given sizes; group k costs 100 * (k + 1).
// Skin j of group k is "S<k>_<j>" with the template "skin_test_<k>_<j>".
inline std::string SkinsJson(const std::vector<int>& groupSizes) {
  nlohmann::json groups = nlohmann::json::array(), costs = nlohmann::json::array(), skins = nlohmann::json::array();
  for (size_t k = 0; k < groupSizes.size(); ++k) {
    groups.push_back("G" + std::to_string(k));
    costs.push_back(100 * int(k + 1));
    for (int j = 0; j < groupSizes[k]; ++j)
      skins.push_back({{"name", "S" + std::to_string(k) + "_" + std::to_string(j)},
                       {"prefab", "skin_test_" + std::to_string(k) + "_" + std::to_string(j)},
                       {"color", "#808080"},
                       {"group", "G" + std::to_string(k)}});
  }
  return nlohmann::json{{"skinGroups", groups}, {"skinGroupCosts", costs}, {"skins", skins}}.dump(2);
}

struct ShopTest : ::testing::Test {
  std::unique_ptr<Game> game;
  GameController* g = nullptr;
  ShopController* shop = nullptr;
  std::string contentDir;

  void TearDown() override {
    game.reset();
    if (!contentDir.empty()) std::filesystem::remove_all(contentDir);
  }

  // The shipped content, or the shipped content with its skins replaced by groups of these sizes.
  // `before` edits the saved progress before the first frame.
  void Launch(const std::vector<int>& groupSizes = {}, const std::function<void(KeyValueStore&)>& before = {},
              uint64_t seed = 1) {
    HeadlessOptions options;
    options.seed = seed;
    if (!groupSizes.empty()) {
      namespace fs = std::filesystem;
      std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      for (char& c : name)
        if (c == '/') c = '_';
      contentDir = (fs::temp_directory_path() / ("squish-shop-" + std::to_string(::getpid()) + "-" + name)).string();
      fs::remove_all(contentDir);
      fs::create_directories(contentDir);
      fs::copy(SQUISH_RUN_ASSETS, contentDir, fs::copy_options::recursive);
      std::ofstream(fs::path(contentDir) / "skins.json") << SkinsJson(groupSizes);
      options.contentDir = contentDir;
    }
    std::vector<std::string> errors;
    game = CreateHeadlessGame(options, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    if (before) before(store());
    game->world().StepFrames(1);
    g = game->refs().game;
    shop = ShopScene::Find(game->world());
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(game->refs().ui->shopController, shop);
  }

  World& world() { return game->world(); }
  KeyValueStore& store() { return *world().services().store; }
  const LevelDatabase& db() { return game->content().levelDatabase; }
  std::string Key(int skin) { return GameController::SkinKey(db().skins[size_t(skin)]); }

  // Opens the shop through the UI controller and lets the opening animation finish (its last
  // fade ends about 1.05 s in: each 0.04 s wait lasts three frames of 1/60 s).
  void Open() {
    game->refs().ui->OpenShop();
    world().StepSeconds(1.2f);
  }

  SceneObject* Page() { return shop->skinsContainerCanvas->object(); }
  SceneObject* Slot(int i) { return Page()->GetChild(i); }
  Image* Frame(int i) { return Slot(i)->Find("Frame")->GetComponent<Image>(); }
  float PageX() { return Page()->localPosition().x; }

  // A drag of `events` moves of dx pixels each, released or not.
  void Drag(float dx, int events, bool release = true) {
    for (int i = 0; i < events; ++i) shop->ShopDrag({dx, 0.0f});
    if (release) shop->ShopRelease();
  }
  // Lets a glide run out (from 3000 units out it takes about 0.8 s).
  void Settle() { world().StepSeconds(2.0f); }
};

}  // namespace shoptest
