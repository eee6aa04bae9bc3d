#include "app/RunRecorder.h"

#include <cmath>

#include "app/Driver.h"
#include "game/GameController.h"
#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UIEvents.h"
#include "runners/GhostRunner.h"
#include "runners/MouseDragHandler.h"
#include "scene/Game.h"
#include "shop/ShopController.h"

using Json = nlohmann::json;

// The taps reach the recorder through this; it goes quiet when the recorder goes first.
struct RunRecorder::Link {
  RunRecorder* recorder = nullptr;
};

namespace {

// Beside a drag handler on the same object, it hears the same drags in the same order.
class DragTap final : public Component, public DragHandler {
 public:
  enum class Kind { SURFACE, SHOP };
  DragTap(std::shared_ptr<RunRecorder::Link> link, Kind kind) : link_(std::move(link)), kind_(kind) {}
  uint8_t FrameCallbacks() const override { return 0; }

  void OnDrag(const PointerEvent& e) override;
  void OnEndDrag(const PointerEvent&) override;

 private:
  RunRecorder* Listening() const;
  std::shared_ptr<RunRecorder::Link> link_;
  Kind kind_;
};

// Beside a button or toggle: a click on it becomes a press of it, worked out as the press ends
// (just before the click, while the scene is as the player saw it). The click itself is heard
// from the button's own event: the click may take the button's screen away before a component
// after it on the object is called.
class ClickTap final : public Component, public ClickHandler {
 public:
  explicit ClickTap(std::shared_ptr<RunRecorder::Link> link) : link_(std::move(link)) {}
  uint8_t FrameCallbacks() const override { return 0; }

  void OnPointerPress(bool down) override;
  void OnPointerClick(const PointerEvent&) override {}

 private:
  std::shared_ptr<RunRecorder::Link> link_;
};

}  // namespace

namespace {

RunRecorder* ListeningOf(const std::shared_ptr<RunRecorder::Link>& link) {
  RunRecorder* r = link ? link->recorder : nullptr;
  return r && r->listening() ? r : nullptr;
}

void DragTap::OnDrag(const PointerEvent& e) {
  RunRecorder* r = ListeningOf(link_);
  if (!r) return;
  if (kind_ == Kind::SURFACE) {
    // As the surface's handler takes it; its horizontal movement is not used.
    r->SurfaceDrag(e.delta.y * e.travelScale);
  } else {
    r->Input("{\"shopdrag\":[" + FloatText(e.delta.x) + "," + FloatText(e.delta.y) + "]}");
  }
}

void DragTap::OnEndDrag(const PointerEvent&) {
  if (RunRecorder* r = ListeningOf(link_)) r->Input("{\"release\":true}");
}

void ClickTap::OnPointerPress(bool down) {
  RunRecorder* r = ListeningOf(link_);
  if (!r) return;
  // Empty when it cannot be pressed now: then its click does nothing either.
  if (!down) r->PressEnding(object(), PressLine(world(), object()));
}

void Clicked(const std::weak_ptr<RunRecorder::Link>& weak, SceneObject* o) {
  if (auto link = weak.lock())
    if (RunRecorder* r = ListeningOf(link)) r->Clicked(o);
}

void TapTree(SceneObject* o, const std::shared_ptr<RunRecorder::Link>& link) {
  if (!o->GetComponent<ClickTap>()) {
    std::weak_ptr<RunRecorder::Link> weak = link;
    if (auto* b = o->GetComponent<Button>()) {
      o->AddComponent<ClickTap>(link);
      b->onClick.AddListener([weak, o] { Clicked(weak, o); });
    } else if (auto* t = o->GetComponent<Toggle>()) {
      o->AddComponent<ClickTap>(link);
      t->onValueChanged.AddListener([weak, o](bool) { Clicked(weak, o); });
    }
  }
  if (!o->GetComponent<DragTap>()) {
    if (o->GetComponent<MouseDragHandler>())
      o->AddComponent<DragTap>(link, DragTap::Kind::SURFACE);
    else if (o->GetComponent<ShopController>())
      o->AddComponent<DragTap>(link, DragTap::Kind::SHOP);
  }
  for (SceneObject* c : o->children()) TapTree(c, link);
}

}  // namespace

RunRecorder::RunRecorder(Game& game, const Options& options) : link_(std::make_shared<Link>()), game_(game) {
  link_->recorder = this;
  RecordingHeader header;
  header.content = ContentDigest(options.contentDir);
  header.seed = options.seed;
  header.adsOff = options.adsOff;
  header.made = options.made;
  Emit(header.Line());
  // The saves as the game found them: it has not run a frame, so it has written nothing yet.
  Json store = Json::object();
  KeyValueStore& kv = *game.world().services().store;
  for (const std::string& k : kv.Keys()) store[k] = kv.GetInt(k);
  Emit(Json{{"store", store}}.dump());
  Emit("{\"relaunch\":true}");
  levelFirstLine_ = lines_.size();
  Tap();
}

RunRecorder::~RunRecorder() { link_->recorder = nullptr; }

void RunRecorder::Tap() {
  World& world = game_.world();
  tappedObjects_ = world.objectCount();
  for (SceneObject* root : world.roots()) TapTree(root, link_);
}

void RunRecorder::Emit(std::string line) {
  bytes_ += line.size() + 1;
  lines_.push_back(std::move(line));
  if (onLine) onLine(lines_.back());
}

void RunRecorder::SurfaceDrag(float dy) {
  Pending p;
  p.surfaceDrag = true;
  p.dy = dy;
  pending_.push_back(std::move(p));
}

void RunRecorder::Input(std::string line) {
  Pending p;
  p.line = std::move(line);
  pending_.push_back(std::move(p));
}

void RunRecorder::PressEnding(SceneObject* object, std::string pressLine) {
  press_ = {object, std::move(pressLine), pending_.size()};
}

void RunRecorder::Clicked(SceneObject* object) {
  if (object != press_.object || press_.line.empty()) return;
  // Before whatever the click itself set off, which a replay's press sets off again.
  Pending p;
  p.line = std::move(press_.line);
  pending_.insert(pending_.begin() + long(std::min(press_.mark, pending_.size())), std::move(p));
  press_ = {};
}

void RunRecorder::EmitPending(const std::vector<Pending>& pending, std::vector<std::string>& out) const {
  for (const Pending& p : pending) out.push_back(p.surfaceDrag ? "{\"drag\":[0," + FloatText(p.dy) + "]}" : p.line);
}

void RunRecorder::CloseRuns(std::vector<std::string>& out) const {
  if (!drags_.empty()) {
    std::string line = "{\"drags\":[";
    for (size_t i = 0; i < drags_.size(); ++i)
      line += (i ? "," : "") + (std::isnan(drags_[i]) ? std::string("null") : FloatText(drags_[i]));
    out.push_back(line + "]}");
  }
  if (idle_ > 0) out.push_back("{\"frames\":" + std::to_string(idle_) + "}");
}

void RunRecorder::FlushRuns() {
  std::vector<std::string> out;
  CloseRuns(out);
  drags_.clear();
  idle_ = 0;
  for (std::string& line : out) Emit(std::move(line));
}

void RunRecorder::FrameDone() {
  if (finished_) return;
  ++frames_;
  if (pending_.size() == 1 && pending_[0].surfaceDrag) {
    // The common case while a finger moves: one drag a frame, a number each in one line.
    if (idle_ > 0 || drags_.size() >= DRAGS_PER_LINE) FlushRuns();
    drags_.push_back(pending_[0].dy);
    idleInDrags_ = 0;
  } else if (pending_.empty() && !drags_.empty() && idle_ == 0 && drags_.size() < DRAGS_PER_LINE) {
    // A frame the finger stood still (a mouse moves less often than the frames come): a null in
    // the run, unless the finger stays still, when the run ends and a frames line counts on.
    drags_.push_back(std::nanf(""));
    if (++idleInDrags_ > IDLE_IN_DRAGS) {
      drags_.resize(drags_.size() - size_t(idleInDrags_));
      FlushRuns();
      idle_ = idleInDrags_;
      idleInDrags_ = 0;
    }
  } else {
    if (!pending_.empty() || !drags_.empty()) {
      FlushRuns();
      std::vector<std::string> out;
      EmitPending(pending_, out);
      for (std::string& line : out) Emit(std::move(line));
    }
    ++idle_;
  }
  pending_.clear();
  press_ = {};  // a press that ended without a click
  if (game_.world().objectCount() != tappedObjects_) Tap();
  const GameController* g = game_.refs().game;
  const int stage = g ? int(g->gameStage) : -1;
  if (stage != lastStage_ && (stage == int(GameStage::FINISH) || stage == int(GameStage::GAME_OVER))) {
    FlushRuns();
    Digest();
    if (onLevelEnd) {
      LevelRun run;
      run.level = g->currentLevel;
      run.finished = stage == int(GameStage::FINISH);
      run.firstLine = levelFirstLine_;
      for (const std::string& line : lines_) run.text += line + "\n";
      onLevelEnd(run);
    }
    levelFirstLine_ = lines_.size();
  }
  lastStage_ = stage;
  // A replay takes no more than a day of frames from one recording.
  if (frames_ >= Driver::MAX_RECORDING_FRAMES) Finish();
}

void RunRecorder::Digest() { Emit(Json{{"digest", StateDigest(game_)}}.dump()); }

void RunRecorder::Hidden(bool hidden) {
  if (finished_) return;
  Input(Json{{"hidden", hidden}}.dump());
}

void RunRecorder::Bot(bool on) {
  if (finished_) return;
  Input(Json{{"bot", on}}.dump());
}

std::string RunRecorder::Text() {
  std::vector<std::string> tail;
  CloseRuns(tail);
  EmitPending(pending_, tail);
  if (!finished_) tail.push_back(Json{{"digest", StateDigest(game_)}}.dump());
  std::string text;
  text.reserve(bytes_ + 64);
  for (const std::string& line : lines_) text += line + "\n";
  for (const std::string& line : tail) text += line + "\n";
  return text;
}

void RunRecorder::Finish() {
  if (finished_) return;
  FlushRuns();
  std::vector<std::string> out;
  EmitPending(pending_, out);
  pending_.clear();
  for (std::string& line : out) Emit(std::move(line));
  // A level's end has just written one for this moment.
  if (lines_.empty() || lines_.back().rfind("{\"digest\"", 0) != 0) Digest();
  finished_ = true;
}

void RunRecorder::KeepWithBestRuns() {
  World* world = &game_.world();
  onLevelEnd = [before = onLevelEnd, world](const LevelRun& run) {
    if (before) before(run);
    if (!run.finished) return;
    SceneObject* holder = world->Find(GhostRunner::NAME);
    if (GhostRunner* ghost = holder ? holder->GetComponent<GhostRunner>() : nullptr) ghost->KeepRecording(run.text);
  };
}
