#include "app/Driver.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/Commands.h"
#include "app/Options.h"
#include "app/ScratchFolder.h"
#include "game/GameController.h"
#include "platform/audio/AudioSettings.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/core/JsonCheck.h"
#include "platform/render/Camera.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/HeadlessVibration.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"
#include "platform/storage/SettingsCache.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UIEvents.h"
#include "runners/BaitController.h"
#include "runners/PlayerController.h"
#include "runners/WallContactView.h"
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

// The button or toggle on the object a player could press now: enabled on an active object,
// interactable, and not under an opacity group that lets the pointer through.
Component* Pressable(SceneObject* o) {
  if (!o->activeInHierarchy() || !CanvasGroup::CombinedBlocksRaycasts(o)) return nullptr;
  if (auto* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled() && b->IsInteractable()) return b;
  if (auto* t = o->GetComponent<Toggle>(); t && t->isActiveAndEnabled() && t->IsInteractable()) return t;
  return nullptr;
}

// Every object under o (o included) with a button or toggle a player could press, depth first.
void CollectPressable(SceneObject* o, std::vector<SceneObject*>& out) {
  if (!o->activeInHierarchy()) return;
  if (Pressable(o)) out.push_back(o);
  for (SceneObject* c : o->children()) CollectPressable(c, out);
}

std::vector<SceneObject*> AllPressable(const World& world) {
  std::vector<SceneObject*> found;
  for (SceneObject* root : world.roots()) CollectPressable(root, found);
  return found;
}

// The largest frame count one line may ask for.
constexpr double MAX_FRAMES = double(INT_MAX);

// The farthest one drag line may move, either way: ten heights of the 1920-pixel reference
// screen. No finger moves that far in one event, and much farther pushes the shop's pages
// beyond what float arithmetic brings back.
constexpr int MAX_DRAG_PIXELS = 10 * 1920;

// A drag line's [dx, dy] into delta; false with the reason, the command's name in front.
bool ReadDragDelta(const std::string& name, const Json& v, Vec2& delta, std::string& error) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
    error = name + ": expected [dx, dy] in pixels";
    return false;
  }
  for (size_t i = 0; i < 2; ++i) {
    // Checked as a double: a larger one would not even fit in a float.
    double d = v[i].get<double>();
    if (!(std::fabs(d) <= MAX_DRAG_PIXELS)) {
      error = name + ": " + (i == 0 ? "dx " : "dy ") + v[i].dump() + " is farther than one line can drag (at most " +
              std::to_string(MAX_DRAG_PIXELS) + " pixels either way)";
      return false;
    }
  }
  delta = Vec2(float(v[0].get<double>()), float(v[1].get<double>()));
  return true;
}

}  // namespace

bool OpenDriverScript(const std::string& path, std::ifstream& in, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a folder, not a script file";
    return false;
  }
  in.open(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

Driver::Driver(HeadlessOptions options, std::ostream& out) : out_(out) {
  options.contentAds = true;  // a script exercises the content's advert timings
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
  hiddenScreens_.clear();
  game_ = launcher_(error);
  if (!game_) return false;
  dragging_ = false;
  marks_ = {};
  return true;
}

void Driver::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    BotTurn();
    game_->Advance(Time::HEADLESS_FRAME);  // through the game, so a hidden page stands still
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
  Vec2 delta;
  if (!ReadDragDelta("drag", value, delta, error)) return false;
  if (!SendDrag(delta.x, delta.y)) {
    error = "drag: the drag surface is not up";
    return false;
  }
  return true;
}

std::vector<std::string> Driver::PressableNames() {
  std::set<std::string> names;
  for (SceneObject* o : AllPressable(game_->world())) names.insert(o->name);
  return {names.begin(), names.end()};
}

bool Driver::Press(const std::string& name, std::string& error) {
  // Several objects may share the name (the shop's side pages copy the centre page's without
  // buttons): the first one a player could press is the one meant.
  for (SceneObject* o : AllPressable(game_->world())) {
    if (o->name != name) continue;
    Component* c = Pressable(o);
    if (auto* b = dynamic_cast<Button*>(c))
      b->Click();
    else
      static_cast<Toggle*>(c)->Click();
    return true;
  }
  std::string names;
  for (const std::string& n : PressableNames()) names += (names.empty() ? "\"" : ", \"") + n + "\"";
  error = "press: no button or toggle named \"" + name + "\" can be pressed now (pressable: " +
          (names.empty() ? std::string("none") : names) + ")";
  return false;
}

Json Driver::Snapshot() {
  World& w = game_->world();
  // Every pose the physics still owes, in one pass.
  if (PhysicsWorld* physics = w.physics()) physics->SettlePoses();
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
  s["player"]["turboTimeLeft"] = p->turboTime;
  s["bait"] = {{"position", Vec(b->object()->position())}, {"currentBlock", b->currentBlock}, {"speed", b->speed}};
  // The dodge moves the model's holder, the root's first child, aside of the track.
  if (SceneObject* holder = b->object()->GetChild(0)) s["bait"]["dodge"] = Vec(holder->localPosition());
  if (Camera* c = Camera::FindMain(w)) {
    s["camera"] = {{"position", Vec(c->object()->position())},
                   {"rotation", Vec(c->object()->eulerAngles())},
                   {"fieldOfView", c->fieldOfView}};
    // What the frame shows: between the last two physics steps.
    if (auto* view = p->object()->GetComponent<WallContactView>()) view->PlaceOnDemand();
    Vec3 cameraAt;
    Quat cameraTurn;
    c->DrawnPose(cameraAt, cameraTurn);
    s["drawn"] = {{"player", Vec(Vec3(p->object()->DrawnLocalToWorld()[3]))}, {"camera", Vec(cameraAt)}};
  }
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
  s["ui"]["buttons"] = PressableNames();
  SinceLastSnapshot(s);
  if (ShopController* shop = ShopScene::Find(w)) s["shop"] = shop->Snapshot().ToJson();
  // Handed out lines are let go, so a long session keeps only those since the last snapshot.
  Json log = Json::array();
  for (std::string& line : w.log().TakeCaptured()) log.push_back(std::move(line));
  s["log"] = log;
  return s;
}

// What a player heard and felt and what the adverts did since the last snapshot (or the launch).
void Driver::SinceLastSnapshot(Json& s) {
  World& w = game_->world();
  if (HeadlessAudio* audio = GetHeadlessAudio(w)) {
    const auto& played = audio->played();
    if (marks_.sounds > played.size()) marks_.sounds = 0;  // the record was cleared
    Json sounds = Json::array();
    for (size_t i = marks_.sounds; i < played.size(); ++i)
      sounds.push_back({{"slot", played[i].slot}, {"volume", played[i].volume}, {"pitch", played[i].pitch}});
    marks_.sounds = played.size();
    s["sounds"] = sounds;
    s["music"] = {{"playing", audio->musicPlaying()},
                  {"started", audio->musicStarts() - marks_.musicStarts},
                  {"stopped", audio->musicStops() - marks_.musicStops}};
    marks_.musicStarts = audio->musicStarts();
    marks_.musicStops = audio->musicStops();
  }
  if (HeadlessVibration* motor = GetHeadlessVibration(w)) {
    const auto& lengths = motor->vibrations();
    if (marks_.vibrations > lengths.size()) marks_.vibrations = 0;
    const PlayerController* p = game_->refs().player;
    AudioSettings defaults;
    const AudioSettings& a = p && p->audioSettings ? *p->audioSettings : defaults;
    Json felt = Json::array();
    for (size_t i = marks_.vibrations; i < lengths.size(); ++i)
      felt.push_back({{"kind", lengths[i] == a.longVibration ? "long" : lengths[i] == a.shortVibration ? "short" : "other"},
                      {"ms", lengths[i]}});
    marks_.vibrations = lengths.size();
    s["vibrations"] = felt;
  }
  if (HeadlessAds* ads = GetHeadlessAds(w)) {
    const auto& closed = ads->rewardedResults();
    if (marks_.rewardedClosed > closed.size()) marks_.rewardedClosed = 0;
    Json watched = Json::array();
    for (size_t i = marks_.rewardedClosed; i < closed.size(); ++i) watched.push_back(bool(closed[i]));
    s["ads"] = {{"banner", ads->bannerVisible() ? "shown" : "hidden"},
                {"interstitialsShown", ads->interstitialsShown() - marks_.interstitials},
                {"rewardedShown", ads->rewardedVideosShown() - marks_.rewardedShown},
                {"rewardedClosed", watched}};
    marks_.interstitials = ads->interstitialsShown();
    marks_.rewardedShown = ads->rewardedVideosShown();
    marks_.rewardedClosed = closed.size();
  }
}

void Driver::ForgetRecords() {
  World& w = game_->world();
  w.log().ClearCaptured();
  if (HeadlessAudio* audio = GetHeadlessAudio(w)) {
    audio->Clear();  // its music counts start again, and so do the marks
    marks_.sounds = 0;
    marks_.musicStarts = marks_.musicStops = 0;
  }
  if (HeadlessVibration* motor = GetHeadlessVibration(w)) {
    motor->Clear();
    marks_.vibrations = 0;
  }
  // The snapshot reads the adverts' counters and the stores' contents, not their records of calls.
  if (HeadlessAds* ads = GetHeadlessAds(w)) ads->ClearCalls();
  if (auto* store = dynamic_cast<MemoryKeyValueStore*>(w.services().store.get())) store->ClearWrites();
  if (auto* settings = dynamic_cast<MemorySettingsCache*>(w.services().settings.get())) settings->ClearWrites();
}

bool Driver::Command(const std::string& name, const Json& v, std::string& error) {
  if (name == "frames" || name == "seconds") {
    if (!v.is_number() || v.get<double>() < 0) {
      error = name + ": expected a number of zero or more";
      return false;
    }
    double n = v.get<double>();
    if (name == "frames" && n != std::floor(n)) {
      error = "frames: expected a whole number, found " + v.dump();
      return false;
    }
    double frames = name == "frames" ? n : std::floor(n * 60.0 + 0.5);
    if (!(frames <= MAX_FRAMES)) {
      error = name + ": " + v.dump() + " is more than one line can run (at most " +
              (name == "frames" ? std::to_string(INT_MAX) + " frames" : std::to_string(INT_MAX / 60) + " s") + ")";
      return false;
    }
    Frames(int(frames));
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
    Vec2 delta;
    if (!ReadDragDelta("shopdrag", v, delta, error)) return false;
    if (!shop || !shop->ShopDrag(delta)) {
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
  if (name == "screens") {
    if (!v.is_boolean()) {
      error = "screens: expected true or false";
      return false;
    }
    // For pictures of the scene alone (the home-screen icon): every canvas goes, the backdrop too.
    if (!v.get<bool>()) {
      std::vector<Canvas*> canvases;
      Canvas::CollectActive(game_->world(), canvases);
      for (Canvas* c : canvases)
        if (c->enabled()) {
          c->SetEnabled(false);
          hiddenScreens_.push_back(c);
        }
    } else {
      for (Canvas* c : hiddenScreens_) c->SetEnabled(true);
      hiddenScreens_.clear();
    }
    return true;
  }
  if (name == "hidden") {
    if (!v.is_boolean()) {
      error = "hidden: expected true or false";
      return false;
    }
    if (v.get<bool>()) {
      Release();  // the driver's finger counts as lifted, as the window's do
      game_->Pause();
    } else {
      game_->Resume();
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
  // Read as the content files are, so a line nested deeper than any command is refused where the
  // nesting is met, before it costs memory.
  Json j;
  JsonCheck check("");
  if (!check.Parse(line, j)) {
    const std::string& why = check.error();
    const std::string_view deep = TOO_DEEP_MESSAGE;
    bool tooDeep = why.size() >= deep.size() && why.compare(why.size() - deep.size(), deep.size(), deep) == 0;
    error = tooDeep ? std::string(deep) : "expected one JSON object with one command, e.g. {\"frames\": 60}";
    return false;
  }
  if (!j.is_object() || j.empty()) {
    error = "expected one JSON object with one command, e.g. {\"frames\": 60}";
    return false;
  }
  if (j.size() > 1) {
    std::string names;
    for (auto& [name, value] : j.items()) names += (names.empty() ? "" : ", ") + name;
    error = "one command per line, found " + std::to_string(j.size()) + " (" + names + ")";
    return false;
  }
  return Command(j.begin().key(), j.begin().value(), error);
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
  CommandOptions parsed;
  std::string error;
  if (!ParseCommandOptions("sim", args, {"--script", "--data", "--content", "--seed"}, parsed, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (parsed.script.empty()) {
    std::fprintf(stderr, "squish-run sim: --script FILE is required\n");
    return 2;
  }
  std::ifstream script;
  if (!OpenDriverScript(parsed.script, script, error)) {
    std::fprintf(stderr, "squish-run sim: %s\n", error.c_str());
    return 2;
  }
  HeadlessOptions options;
  options.contentDir = parsed.play.contentDir;
  options.seed = parsed.play.seed;
  options.dataDir = parsed.play.dataDir;
  std::optional<ScratchFolder> scratch;
  if (!parsed.dataGiven) options.dataDir = scratch.emplace("sim").path();
  int code = 0;
  {
    Driver driver(options, std::cout);
    InstallBot(driver);
    if (!driver.Launch(error) || !driver.RunScript(script, parsed.script, error)) {
      std::fprintf(stderr, "squish-run sim: %s\n", error.c_str());
      code = 1;
    }
  }
  return code;
}
