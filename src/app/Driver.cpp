/*
 * Plays a headless game from a script with one JSON command per line, and provides the sim command
 * built on that. RunScript reads the lines, Run parses each one and checks its shape, and Command
 * hands it to the method that drags, presses, advances frames or reports. A launcher supplies the
 * game, which must be running before any command except recording, and StartRecording swaps in a
 * launcher tied to the recording's header. Snapshot and the marks work together so that sounds,
 * vibrations and adverts are reported once. Failures travel back as false with a reason, and the
 * first one ends the script.
 */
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
#include "app/Replay.h"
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

// Every drag handler on the object, into out.
const std::vector<DragHandler*>& DragHandlersOf(SceneObject* o, std::vector<DragHandler*>& out) {
  // The caller lends the vector and gets it back by reference, so the driver can reuse one buffer
  // for every drag. The result lasts only until the next call with the same vector.
  out.clear();
  for (auto& c : o->components())
    if (auto* h = dynamic_cast<DragHandler*>(c.get()); h && c->isActiveAndEnabled()) out.push_back(h);
  return out;
}

// Every object under o (o included) with a button or toggle a player could press, depth first.
void CollectPressable(SceneObject* o, std::vector<SceneObject*>& out) {
  // An inactive object hides its whole branch, so the children need no visit.
  if (!o->activeInHierarchy()) return;
  if (PressableOn(o)) out.push_back(o);
  for (SceneObject* c : o->children()) CollectPressable(c, out);
}

// A value quoted from a script, cut as the content's messages cut theirs.
std::string Quoted(const std::string& text) {
  // The cut at 80 bytes can split a UTF-8 character, and dump would throw on the broken half; the
  // replace handler writes a substitute instead.
  std::string quoted = Json(text.substr(0, 80)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dots go in front of the closing quote, so a cut text reads "abc..." with the quotes around
  // both.
  if (text.size() > 80) quoted.insert(quoted.size() - 1, "...");
  return quoted;
}

// The largest frame count one line may ask for.
constexpr double MAX_FRAMES = double(INT_MAX);

constexpr int MAX_DRAG_PIXELS = Driver::MAX_DRAG_PIXELS;

// A drag line's [dx, dy] into delta; false with the reason, the command's name in front.
bool ReadDragDelta(const std::string& name, const Json& v, Vec2& delta, std::string& error) {
  // The size is tested before the elements are touched, so an empty or short array ends here.
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
    error = name + ": expected [dx, dy] in pixels";
    return false;
  }
  for (size_t i = 0; i < 2; ++i) {
    // Checked as a double: a larger one would not even fit in a float.
    double d = v[i].get<double>();
    // Written as a negated <= rather than a >, so that a value that is not a number would be
    // refused as well.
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
  // On some platforms a folder opens as a stream without an error and only the reading fails,
  // which would pass for an empty script.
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

// The button or toggle on the object a player could press now: enabled on an active object,
// interactable, and not under an opacity group that lets the pointer through.
Component* PressableOn(SceneObject* o) {
  if (!o->activeInHierarchy() || !CanvasGroup::CombinedBlocksRaycasts(o)) return nullptr;
  // The button is asked first. One that is disabled or not interactable does not end the search; a
  // toggle on the same object may still answer.
  if (auto* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled() && b->IsInteractable()) return b;
  if (auto* t = o->GetComponent<Toggle>(); t && t->isActiveAndEnabled() && t->IsInteractable()) return t;
  return nullptr;
}

// The order, root by root and depth first, matters: PressLine counts along it and Press counts
// back along it, so both must use this list.
std::vector<SceneObject*> PressableObjects(const World& world) {
  std::vector<SceneObject*> found;
  for (SceneObject* root : world.roots()) CollectPressable(root, found);
  return found;
}

std::vector<std::string> PressableNames(const World& world) {
  // The set sorts the names and drops repeats, so a name shared by several objects appears once.
  std::set<std::string> names;
  for (SceneObject* o : PressableObjects(world)) names.insert(o->name);
  return {names.begin(), names.end()};
}

// The inverse of Press: gives the script line that would press this object now. For the third of
// three objects named "Buy", two come before it, so the line is {"press":["Buy",2]}; the first
// gets the plain name. The text is empty when the object cannot be pressed.
std::string PressLine(const World& world, SceneObject* object) {
  int before = 0;
  for (SceneObject* o : PressableObjects(world)) {
    if (o == object)
      return before == 0 ? Json{{"press", o->name}}.dump() : Json{{"press", Json::array({o->name, before})}}.dump();
    if (o->name == object->name) ++before;
  }
  return "";
}

Driver::Driver(HeadlessOptions options, std::ostream& out) : out_(out) {
  options.contentAds = true;  // a script exercises the content's advert timings
  // The launcher returns a bare pointer while ownGame_ keeps the ownership, so the pointer is good
  // until the next launch. It captures this, so the driver must stay where it is in memory.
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
  // A recording plays on saves of its own, never on the ones --data names, and with the window's
  // adverts, whose close buttons it presses.
  SetRecordingLauncher(options.contentDir, [this, options](const RecordingHeader& header, bool fresh, std::string& error) -> Game* {
    ownGame_.reset();
    static int made = 0;
    // A fresh start gets a new folder, and the counter gives each its own name. A relaunch within
    // a recording keeps the folder, so the next game finds what the last one saved. The old game
    // is gone by then and no longer uses the folder that is replaced.
    if (fresh || !recordingSaves_) recordingSaves_ = std::make_unique<ScratchFolder>("recording-" + std::to_string(++made));
    std::vector<std::string> errors;
    ownGame_ = CreateRecordedGame(options.contentDir, options.loaded, header, recordingSaves_->path(), errors);
    if (!ownGame_) {
      error = errors.empty() ? "the game could not be built" : errors.front();
      for (size_t i = 1; i < errors.size(); ++i) error += "\n" + errors[i];
    }
    return ownGame_.get();
  });
}

// For a caller that builds and owns the game itself. Recordings are refused until
// SetRecordingLauncher has been called.
Driver::Driver(Launcher launcher, std::ostream& out) : launcher_(std::move(launcher)), out_(out) {}

void Driver::SetRecordingLauncher(std::string contentDir, RecordingLauncher launcher) {
  contentDir_ = std::move(contentDir);
  // The digest belongs to the old folder; emptied, it is worked out again at the next recording.
  contentDigest_.clear();
  recordingLauncher_ = std::move(launcher);
}
Driver::~Driver() = default;

// Pointers into the old game are dropped before the launcher runs, since it may destroy that game.
// After a failure game_ stays null and Run refuses further commands. The bot switch and the
// recording state carry over, so a relaunch inside a script goes on under the same conditions.
bool Driver::Launch(std::string& error) {
  game_ = nullptr;
  dragSurface_ = nullptr;
  hiddenScreens_.clear();
  game_ = launcher_(error);
  if (!game_) return false;
  dragging_ = false;
  // A new game starts its records from nothing, so the marks must start at zero with it.
  marks_ = {};
  return true;
}

// The bot gets its turn before each single step, so it can react to every frame even when one line
// asks for thousands.
void Driver::Frames(int n) {
  stats_.frames += n;
  for (int i = 0; i < n; ++i) {
    BotTurn();
    game_->Advance(Time::HEADLESS_FRAME);  // through the game, so a hidden page stands still
  }
}

// The game's drag surface lives as long as its scene: looked up by name once per game.
SceneObject* Driver::DragSurface() {
  // A surface that is no longer active is looked up again. The result is null while there is none,
  // and callers have to handle that.
  if (!dragSurface_ || !dragSurface_->activeInHierarchy()) dragSurface_ = game_->world().Find("DragSurface");
  return dragSurface_;
}

// The first drag after a release also sends the begin event; later ones send only the movement, as
// one finger held down would. The position stays fixed, and only the delta carries the motion.
// Returns false, with nothing sent, when there is no surface.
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
  // Cleared before the surface is looked up, so the finger counts as lifted even if the surface
  // has gone, and a second release does nothing.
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

std::vector<std::string> Driver::PressableNames() { return ::PressableNames(game_->world()); }

bool Driver::Press(const Json& value, std::string& error) {
  // {"press": "NAME"}, or ["NAME", K]: the one after K others of that name (a recording's, when
  // the player pressed one that is not the first).
  const Json* nameValue = &value;
  int skip = 0;
  if (value.is_array()) {
    // The index is compared as a long long before it is narrowed to int, so a large number cannot
    // wrap into the allowed range.
    if (value.size() != 2 || !value[1].is_number_integer() || value[1].get<long long>() < 0 ||
        value[1].get<long long>() > MAX_PRESS_INDEX) {
      error = "press: expected the name of a button or toggle, or [name, K] with K from 0 to " +
              std::to_string(MAX_PRESS_INDEX);
      return false;
    }
    nameValue = &value[0];
    skip = value[1].get<int>();
  }
  if (!nameValue->is_string()) {
    error = "press: expected the name of a button or toggle";
    return false;
  }
  const std::string& name = nameValue->get_ref<const std::string&>();
  // Several objects may share the name (the shop's side pages copy the centre page's without
  // buttons): the first one a player could press is the one meant.
  for (SceneObject* o : PressableObjects(game_->world())) {
    // The || leaves skip untouched for other names. With K = 2 the first two matches take it from
    // 2 to 1 to 0, and the third, finding 0, is pressed.
    if (o->name != name || skip-- > 0) continue;
    // PressableOn returns either a Button or a Toggle, which is why the cast in the else branch
    // needs no test.
    Component* c = PressableOn(o);
    if (auto* b = dynamic_cast<Button*>(c))
      b->Click();
    else
      static_cast<Toggle*>(c)->Click();
    // Leaves right after the click, because a click can change the scene and the list was
    // collected before it.
    return true;
  }
  std::string names;
  for (const std::string& n : PressableNames()) names += (names.empty() ? "\"" : ", \"") + n + "\"";
  error = "press: no button or toggle named " + Quoted(name) + (value.is_array() ? " after " + value[1].dump() + " others" : "") +
          " can be pressed now (pressable: " + (names.empty() ? std::string("none") : names) + ")";
  return false;
}

// Reading is not free of effects: it moves the marks on and empties the captured log. Of two
// snapshots in a row, the second holds only what happened in between.
Json Driver::Snapshot() {
  World& w = game_->world();
  Json s = RunFields(*game_);
  if (Camera* c = Camera::FindMain(w)) {
    // What the frame shows: between the last two physics steps.
    PlayerController* p = game_->refs().player;
    // The contact view must be placed before the poses are read, so that they show what a drawn
    // frame would.
    if (auto* view = p->object()->GetComponent<WallContactView>()) view->PlaceOnDemand();
    Vec3 cameraAt;
    Quat cameraTurn;
    c->DrawnPose(cameraAt, cameraTurn);
    // Column 3 of the matrix is its translation, which is the drawn position.
    s["drawn"] = {{"player", Vec(Vec3(p->object()->DrawnLocalToWorld()[3]))}, {"camera", Vec(cameraAt)}};
  }
  Json store = Json::object();
  for (const std::string& k : w.services().store->Keys()) store[k] = w.services().store->GetInt(k);
  s["store"] = store;
  Json settings = Json::object();
  for (const std::string& k : w.services().settings->Keys()) {
    SettingValue v;
    if (!w.services().settings->Get(k, v)) continue;
    // A setting can hold one of several types; the visit stores it as that type, so a number stays
    // a number in the JSON. Keys whose value cannot be read are left out.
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
    // The audio counts its starts and stops as running totals, so the difference to the mark gives
    // those since the last snapshot.
    s["music"] = {{"playing", audio->musicPlaying()},
                  {"started", audio->musicStarts() - marks_.musicStarts},
                  {"stopped", audio->musicStops() - marks_.musicStops}};
    marks_.musicStarts = audio->musicStarts();
    marks_.musicStops = audio->musicStops();
  }
  if (HeadlessVibration* motor = GetHeadlessVibration(w)) {
    const auto& lengths = motor->vibrations();
    // As with the sounds, a record shorter than its mark was emptied meanwhile and is read from
    // its beginning.
    if (marks_.vibrations > lengths.size()) marks_.vibrations = 0;
    const PlayerController* p = game_->refs().player;
    AudioSettings defaults;
    // Lengths are named by comparing them with the player's settings, or with the defaults when
    // there are none. The long one is tested first, so it wins if both lengths are equal.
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

// Drops the histories that a long session would pile up, without changing the game. Each record
// that is emptied takes its mark back to zero with it; otherwise the next snapshot would skip
// entries or subtract from the wrong total.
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
  // Only the memory versions keep a list of writes. With another kind of store the cast gives null
  // and nothing is done.
  if (auto* store = dynamic_cast<MemoryKeyValueStore*>(w.services().store.get())) store->ClearWrites();
  if (auto* settings = dynamic_cast<MemorySettingsCache*>(w.services().settings.get())) settings->ClearWrites();
}

// Carries out one command whose value is v. Run has already made sure that a game exists, except
// for recording, so the branches use game_ without asking.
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
    // Seconds become frames at 60 a second, rounded to the nearest: 0.49 s is 29.4 frames and runs
    // 29, while 1.01 s is 60.6 and runs 61.
    double frames = name == "frames" ? n : std::floor(n * 60.0 + 0.5);
    // Compared as a double before the cast, because converting a double too big for int is
    // undefined.
    if (!(frames <= MAX_FRAMES)) {
      error = name + ": " + v.dump() + " is more than one line can run (at most " +
              (name == "frames" ? std::to_string(INT_MAX) + " frames" : std::to_string(INT_MAX / 60) + " s") + ")";
      return false;
    }
    // The recording's limit is checked before the first frame, so a refused line does not run
    // halfway.
    if (!TakeRecordingFrames(name, int64_t(frames), error)) return false;
    Frames(int(frames));
    return true;
  }
  if (name == "drag") return Drag(v, error);
  if (name == "drags") return Drags(v, error);
  if (name == "recording") return StartRecording(v, error);
  if (name == "digest") return CheckDigest(v, error);
  if (name == "release") {
    Release();
    // The shop has its own drag, which dragging_ does not follow, so it is told of every release
    // while it exists.
    if (ShopController* shop = ShopScene::Find(game_->world())) shop->ShopRelease();
    return true;
  }
  if (name == "shopdrag") {
    ShopController* shop = ShopScene::Find(game_->world());
    Vec2 delta;
    // The value is checked before the shop, so a malformed line gets the message about its shape
    // even when the shop is closed.
    if (!ReadDragDelta("shopdrag", v, delta, error)) return false;
    if (!shop || !shop->ShopDrag(delta)) {
      error = "shopdrag: the shop is not open";
      return false;
    }
    return true;
  }
  if (name == "press") return Press(v, error);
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
    // The switch lasts through a relaunch; a new recording turns it off.
    botActive_ = v.get<bool>();
    return true;
  }
  if (name == "store") {
    if (!v.is_object()) {
      error = "store: expected {\"KEY\": integer, ...}";
      return false;
    }
    // All values are checked before the first is written, so a refused line changes nothing.
    // Unsigned numbers are compared as unsigned: 18446744073709551615 read as signed would be -1
    // and pass.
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
  // While a recording plays, launcher_ is the one StartRecording set, so this starts again with
  // the same header and on the same saves.
  if (name == "relaunch") return Launch(error);
  if (name == "snapshot") {
    out_ << Snapshot().dump() << "\n";
    // Flushed line by line, so a program reading the output gets each snapshot as soon as it is
    // taken.
    out_.flush();
    return true;
  }
  error = "unknown command " + Quoted(name);
  return false;
}

// Answers whether the recording has room for this many more frames; the counting itself happens in
// Frames. With 100 frames left, a request for 100 passes and 101 is refused. Without a recording
// there is no limit.
bool Driver::TakeRecordingFrames(const std::string& name, int64_t frames, std::string& error) {
  if (!recording_) return true;
  // Subtracting from the limit avoids a sum that could overflow.
  if (frames > MAX_RECORDING_FRAMES - stats_.frames) {
    error = name + ": the recording would run past " + std::to_string(MAX_RECORDING_FRAMES) +
            " frames (a day of play), more than any real one holds";
    return false;
  }
  return true;
}

bool Driver::Drags(const Json& v, std::string& error) {
  // A run of drags as a recording writes them: each a vertical drag, then one frame (null: a
  // frame without one).
  if (!v.is_array() || v.size() > MAX_DRAGS_PER_LINE) {
    error = "drags: expected [dy, dy, ...], at most " + std::to_string(MAX_DRAGS_PER_LINE) + " of them";
    return false;
  }
  // The whole run is checked before any of it is played, so a bad entry late in the list does not
  // leave the game partway through.
  for (size_t i = 0; i < v.size(); ++i)
    if (!v[i].is_null() && (!v[i].is_number() || !(std::fabs(v[i].get<double>()) <= MAX_DRAG_PIXELS))) {
      error = "drags[" + std::to_string(i) + "]: expected a number of pixels (or null), at most " +
              std::to_string(MAX_DRAG_PIXELS) + " either way";
      return false;
    }
  if (!TakeRecordingFrames("drags", int64_t(v.size()), error)) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    // For [5, null, -3] three frames run, with drags before the first and the third. A 0 is not
    // the same as null: it still sends a drag event. If the surface goes away midway, the frames
    // before that have already been played.
    if (!v[i].is_null() && !SendDrag(0.0f, float(v[i].get<double>()))) {
      error = "drags[" + std::to_string(i) + "]: the drag surface is not up";
      return false;
    }
    Frames(1);
  }
  return true;
}

// All the checks come before the running game is touched, so a refused header leaves it as it was.
// Past them the old game is given up, even if the new one then fails to start.
bool Driver::StartRecording(const Json& v, std::string& error) {
  RecordingHeader header;
  if (!RecordingHeader::Read(v, header, error)) return false;
  if (!recordingLauncher_) {
    error = "recording: recordings cannot be played here";
    return false;
  }
  if (header.version != SQUISH_RUN_VERSION) {
    error = "recording: made by squish-run " + Quoted(header.version) + ", this is " + SQUISH_RUN_VERSION +
            ": another version may play it differently, so it replays only on the one that made it";
    return false;
  }
  // Worked out at the first recording and then kept for the later ones, until SetRecordingLauncher
  // names a folder again.
  if (contentDigest_.empty()) contentDigest_ = ContentDigest(contentDir_);
  if (header.content != contentDigest_) {
    error = "recording: made on other content (content " + Quoted(header.content) + ", " + contentDir_ + " is \"" +
            contentDigest_ + "\"): its levels or other files have changed since, so it must be recorded again";
    return false;
  }
  // A fresh game on saves of its own: nothing of what ran before carries into it.
  game_ = nullptr;
  dragSurface_ = nullptr;
  hiddenScreens_.clear();
  game_ = recordingLauncher_(header, true, error);
  if (!game_) return false;
  dragging_ = false;
  // The bot is off at the start, so the recording's own lines are the input unless one of them
  // turns it on.
  botActive_ = false;
  marks_ = {};
  // From here on Launch goes through the recording's launcher; false asks it to keep the saves
  // instead of making new ones.
  launcher_ = [this, header](std::string& e) { return recordingLauncher_(header, false, e); };
  recording_ = true;
  ++stats_.recordings;
  // Each recording gets the full frame allowance, so frames run before it do not count.
  stats_.frames = 0;
  return true;
}

bool Driver::CheckDigest(const Json& v, std::string& error) {
  // The digest is compared as text, so capital letters are refused here instead of showing up
  // later as a mismatch.
  if (!v.is_string() || v.get_ref<const std::string&>().size() != 16 ||
      v.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") != std::string::npos) {
    error = "digest: expected 16 hex digits";
    return false;
  }
  const std::string now = StateDigest(*game_);
  if (now != v.get_ref<const std::string&>()) {
    // Lets a caller tell a replay that went a different way from a line that was merely malformed,
    // since both return false.
    digestMismatch_ = true;
    error = "digest: the game's state here differs from the recording's (recorded " + v.get<std::string>() +
            ", replayed " + now + ")";
    return false;
  }
  // Counts only digests that matched.
  ++stats_.digests;
  return true;
}

// Runs one line of a script; true also for a line with nothing to do. Exactly one command is
// allowed per line, so an error message always points at one action.
bool Driver::Run(const std::string& line, std::string& error) {
  // The \r is among the blanks so that an empty line from a file with Windows line ends still
  // counts as empty.
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return true;  // blank lines and comments
  // Read as the content files are, so a line nested deeper than any command is refused where the
  // nesting is met, before it costs memory.
  Json j;
  JsonCheck check("");
  if (!check.Parse(line, j)) {
    const std::string& why = check.error();
    const std::string_view deep = TOO_DEEP_MESSAGE;
    // Looks for the message at the end of the text, as the checker may put something in front of
    // it. The size test comes first because the subtraction would otherwise wrap round.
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
  // The name is a reference into j, which has to live until the command is done.
  const std::string& command = j.begin().key();
  // A recording makes its own game, so it alone may come while none is running.
  if (!game_ && command != "recording") {
    error = requireRecording_ ? "not a recording: its first line must be its header ({\"recording\": {...}})"
                              : "no game is running";
    return false;
  }
  if (!Command(command, j.begin().value(), error)) return false;
  // Set only after success. Blank lines and comments return earlier, so trailing ones do not hide
  // that the last command was a digest.
  stats_.endsWithDigest = command == "digest";
  return true;
}

namespace {

// One line of at most max bytes into line; false at the end of the input. A longer line is
// read to its end but not kept, and tooLong says so.
bool ReadLine(std::istream& in, std::string& line, size_t max, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    // Kept as an int so that the end of the input differs from a byte of value 255. The buffer is
    // read directly, which leaves the stream's state alone, so the end bit is set by hand.
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without a newline still counts as a line; the call after it finds nothing and
      // returns false.
      return any;
    }
    any = true;
    if (c == '\n') return true;
    // A line of exactly max bytes is kept whole, and the next byte sets tooLong. Memory stays
    // bounded however long the line is.
    if (line.size() < max)
      line.push_back(char(c));
    else
      tooLong = true;
  }
}

}  // namespace

bool Driver::RunScript(std::istream& script, const std::string& name, std::string& error) {
  std::string line;
  int n = 0;
  bool tooLong = false;
  while (ReadLine(script, line, MAX_LINE_BYTES, tooLong)) {
    // Blank lines and comments count too, so the number in a message is the one an editor shows.
    ++n;
    std::string why;
    if (tooLong) why = "the line is longer than " + std::to_string(MAX_LINE_BYTES) + " bytes";
    // A line that is too long never reaches Run, since what was kept of it is only its beginning.
    if (tooLong || !Run(line, why)) {
      error = name + ":" + std::to_string(n) + ": " + why;
      return false;
    }
  }
  return true;
}

// ---- squish-run sim ------------------------------------------------------------------------

int CommandSim(const Args& args) {
  // Returns 2 for wrong arguments or a script that cannot be opened, and 1 when the game does not
  // start or a line fails. Snapshots go to standard output and errors to stderr.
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
  // Declared outside the block that holds the driver, so the game is destroyed first and the
  // folder with its saves goes last. It is made only when --data was not given.
  std::optional<ScratchFolder> scratch;
  if (!parsed.dataGiven) options.dataDir = scratch.emplace("sim").path();
  int code = 0;
  {
    Driver driver(options, std::cout);
    // Comes before the script runs, so that a bot line has a bot to switch on.
    InstallBot(driver);
    // The order of the || matters: the script is started only once the launch has succeeded.
    if (!driver.Launch(error) || !driver.RunScript(script, parsed.script, error)) {
      std::fprintf(stderr, "squish-run sim: %s\n", error.c_str());
      code = 1;
    }
  }
  return code;
}
