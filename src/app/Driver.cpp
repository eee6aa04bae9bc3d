#include "app/Driver.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/Commands.h"
#include "app/ScratchFolder.h"
#include "game/GameController.h"
#include "platform/render/Camera.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UIEvents.h"
#include "runners/BaitController.h"
#include "runners/PlayerController.h"
#include "scene/ScreensScene.h"
#include "scene/ShopScene.h"
#include "shop/ShopController.h"

using Json = nlohmann::json;

namespace {

Json Vec(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }

const char* StageName(GameStage s) {
  switch (s) {
    case GameStage::START: return "START";
    case GameStage::GAME: return "GAME";
    case GameStage::PAUSE: return "PAUSE";
    case GameStage::FINISH: return "FINISH";
    case GameStage::GAME_OVER: return "GAME_OVER";
  }
  return "?";
}

// Every drag handler on the object, into out.
const std::vector<DragHandler*>& DragHandlersOf(SceneObject* o, std::vector<DragHandler*>& out) {
  out.clear();
  for (auto& c : o->components())
    if (auto* h = dynamic_cast<DragHandler*>(c.get()); h && c->isActiveAndEnabled()) out.push_back(h);
  return out;
}

}  // namespace

Driver::Driver(HeadlessOptions options, std::ostream& out) : out_(out) {
  launcher_ = [this, options](std::string& error) -> Game* {
    ownGame_.reset();  // the old game lets go of the saves before the new one opens them
    std::vector<std::string> errors;
    ownGame_ = CreateHeadlessGame(options, errors);
    if (!ownGame_) {
      error = errors.empty() ? "the game could not be built" : errors.front();
      for (size_t i = 1; i < errors.size(); ++i) error += "\n" + errors[i];
    }
    return ownGame_.get();
  };
}

Driver::Driver(Launcher launcher, std::ostream& out) : launcher_(std::move(launcher)), out_(out) {}
Driver::~Driver() = default;

bool Driver::Launch(std::string& error) {
  game_ = nullptr;
  dragSurface_ = nullptr;
  game_ = launcher_(error);
  if (!game_) return false;
  dragging_ = false;
  logMark_ = 0;
  return true;
}

void Driver::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    if (botActive_ && bot_) bot_(*this);
    game_->world().StepFrames(1);
  }
}

// The game's drag surface lives as long as its scene: looked up by name once per game.
SceneObject* Driver::DragSurface() {
  if (!dragSurface_ || !dragSurface_->activeInHierarchy()) dragSurface_ = game_->world().Find("DragSurface");
  return dragSurface_;
}

bool Driver::SendDrag(float dx, float dy) {
  SceneObject* surface = DragSurface();
  if (!surface) return false;
  PointerEvent e;
  e.delta = {dx, dy};
  e.position = e.pressPosition = {270.0f, 480.0f};
  for (DragHandler* h : DragHandlersOf(surface, handlers_)) {
    if (!dragging_) h->OnBeginDrag(e);
    h->OnDrag(e);
  }
  dragging_ = true;
  return true;
}

void Driver::Release() {
  if (!dragging_) return;
  dragging_ = false;
  if (SceneObject* surface = DragSurface()) {
    PointerEvent e;
    for (DragHandler* h : DragHandlersOf(surface, handlers_)) h->OnEndDrag(e);
  }
}

bool Driver::Drag(const Json& value, std::string& error) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    error = "drag: expected [dx, dy] in pixels";
    return false;
  }
  if (!SendDrag(value[0].get<float>(), value[1].get<float>())) {
    error = "drag: the drag surface is not up";
    return false;
  }
  return true;
}

bool Driver::Press(const std::string& name, std::string& error) {
  SceneObject* o = game_->world().Find(name);
  if (o) {
    if (auto* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled()) {
      b->Click();
      return true;
    }
    if (auto* t = o->GetComponent<Toggle>(); t && t->isActiveAndEnabled()) {
      t->Click();
      return true;
    }
  }
  error = "press: no active button or toggle named \"" + name + "\"";
  return false;
}

Json Driver::Snapshot() {
  World& w = game_->world();
  GameController* g = game_->refs().game;
  PlayerController* p = game_->refs().player;
  BaitController* b = game_->refs().bait;
  Json s;
  s["frame"] = w.time().frameCount;
  s["time"] = w.time().time;
  s["stage"] = StageName(g->gameStage);
  s["level"] = g->currentLevel;
  s["gems"] = g->gemsCount;
  s["turboLevel"] = g->turboLevel;
  s["catchedBait"] = g->catchedBait;
  s["baitFinished"] = g->baitFinished;
  s["player"] = {{"position", Vec(p->object()->position())},
                 {"scale", Vec(p->object()->localScale())},
                 {"currentBlock", p->currentBlock},
                 {"speed", p->currentSpeed},
                 {"catchedGems", p->catchedGems}};
  s["bait"] = {{"position", Vec(b->object()->position())}, {"currentBlock", b->currentBlock}, {"speed", b->speed}};
  if (Camera* c = Camera::FindMain(w))
    s["camera"] = {{"position", Vec(c->object()->position())}, {"fieldOfView", c->fieldOfView}};
  Json store = Json::object();
  for (const std::string& k : w.services().store->Keys()) store[k] = w.services().store->GetInt(k);
  s["store"] = store;
  Json settings = Json::object();
  for (const std::string& k : w.services().settings->Keys()) {
    SettingValue v;
    if (!w.services().settings->Get(k, v)) continue;
    std::visit([&](const auto& x) { settings[k] = x; }, v);
  }
  s["settings"] = settings;
  s["ui"] = ScreensScene::Snapshot(w);
  if (ShopController* shop = ShopScene::Find(w)) s["shop"] = shop->Snapshot().ToJson();
  Json log = Json::array();
  const auto& lines = w.log().captured();
  for (size_t i = logMark_; i < lines.size(); ++i) log.push_back(lines[i]);
  logMark_ = lines.size();
  s["log"] = log;
  return s;
}

bool Driver::Command(const std::string& name, const Json& v, std::string& error) {
  if (name == "frames" || name == "seconds") {
    if (!v.is_number() || v.get<double>() < 0) {
      error = name + ": expected a number of zero or more";
      return false;
    }
    double n = v.get<double>();
    Frames(name == "frames" ? int(n) : int(n * 60.0 + 0.5));
    return true;
  }
  if (name == "drag") return Drag(v, error);
  if (name == "release") {
    Release();
    if (ShopController* shop = ShopScene::Find(game_->world())) shop->ShopRelease();
    return true;
  }
  if (name == "shopdrag") {
    ShopController* shop = ShopScene::Find(game_->world());
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
      error = "shopdrag: expected [dx, dy] in pixels";
      return false;
    }
    if (!shop || !shop->ShopDrag(Vec2(v[0].get<float>(), v[1].get<float>()))) {
      error = "shopdrag: the shop is not open";
      return false;
    }
    return true;
  }
  if (name == "press") {
    if (!v.is_string()) {
      error = "press: expected the name of a button or toggle";
      return false;
    }
    return Press(v.get<std::string>(), error);
  }
  if (name == "ads") {
    HeadlessAds* ads = GetHeadlessAds(game_->world());
    if (!v.is_object() || !ads) {
      error = "ads: expected {\"rewardedLoaded\": true|false, \"reward\": true|false}";
      return false;
    }
    for (auto& [k, x] : v.items()) {
      if (!x.is_boolean()) {
        error = "ads." + k + ": expected true or false";
        return false;
      }
      if (k == "rewardedLoaded")
        ads->SetRewardedVideoAvailable(x.get<bool>());
      else if (k == "reward")
        ads->SetRewardedResult(x.get<bool>());
      else if (k == "off")
        ads->SetAdsOff(x.get<bool>());
      else {
        error = "ads: unknown setting \"" + k + "\" (rewardedLoaded, reward, off)";
        return false;
      }
    }
    return true;
  }
  if (name == "bot") {
    if (!v.is_boolean()) {
      error = "bot: expected true or false";
      return false;
    }
    botActive_ = v.get<bool>();
    return true;
  }
  if (name == "store") {
    if (!v.is_object()) {
      error = "store: expected {\"KEY\": integer, ...}";
      return false;
    }
    for (auto& [k, x] : v.items())
      if (!x.is_number_integer()) {
        error = "store." + k + ": expected an integer";
        return false;
      } else if (x.is_number_unsigned() ? x.get<unsigned long long>() > unsigned(INT_MAX)
                                         : x.get<long long>() < INT_MIN || x.get<long long>() > INT_MAX) {
        // The store keeps ints: a larger number would be stored wrapped round.
        error = "store." + k + ": " + x.dump() + " is outside the integer range";
        return false;
      }
    for (auto& [k, x] : v.items()) game_->world().services().store->SetInt(k, x.get<int>());
    return true;
  }
  if (name == "relaunch") return Launch(error);
  if (name == "snapshot") {
    out_ << Snapshot().dump() << "\n";
    out_.flush();
    return true;
  }
  error = "unknown command \"" + name + "\"";
  return false;
}

bool Driver::Run(const std::string& line, std::string& error) {
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return true;  // blank lines and comments
  Json j = Json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.empty()) {
    error = "expected one JSON object with one command, e.g. {\"frames\": 60}";
    return false;
  }
  for (auto& [name, value] : j.items())
    if (!Command(name, value, error)) return false;
  return true;
}

bool Driver::RunScript(std::istream& script, const std::string& name, std::string& error) {
  std::string line;
  int n = 0;
  while (std::getline(script, line)) {
    ++n;
    std::string why;
    if (!Run(line, why)) {
      error = name + ":" + std::to_string(n) + ": " + why;
      return false;
    }
  }
  return true;
}

// ---- squish-run sim ------------------------------------------------------------------------

int CommandSim(const Args& args) {
  HeadlessOptions options;
  std::string scriptPath;
  bool ownData = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "sim: %s needs a value\n", a.c_str());
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--script") {
      if (!value(scriptPath)) return 2;
    } else if (a == "--data-dir") {
      if (!value(options.dataDir)) return 2;
      ownData = false;
    } else if (a == "--content") {
      if (!value(options.contentDir)) return 2;
    } else if (a == "--seed") {
      if (!value(v)) return 2;
      char* end = nullptr;
      options.seed = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end) {
        std::fprintf(stderr, "sim: --seed expects a whole number, not '%s'\n", v.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "sim: unknown option '%s' (--script FILE, --data-dir DIR, --content DIR, --seed N)\n",
                   a.c_str());
      return 2;
    }
  }
  if (scriptPath.empty()) {
    std::fprintf(stderr, "sim: --script FILE is required\n");
    return 2;
  }
  std::ifstream script(scriptPath);
  if (!script) {
    std::fprintf(stderr, "sim: cannot read %s\n", scriptPath.c_str());
    return 2;
  }
  std::optional<ScratchFolder> scratch;
  if (ownData) options.dataDir = scratch.emplace("sim").path();
  int code = 0;
  {
    Driver driver(options, std::cout);
    InstallBot(driver);
    std::string error;
    if (!driver.Launch(error)) {
      std::fprintf(stderr, "sim: %s\n", error.c_str());
      code = 1;
    } else if (!driver.RunScript(script, scriptPath, error)) {
      std::fprintf(stderr, "sim: %s\n", error.c_str());
      code = 1;
    }
  }
  return code;
}
