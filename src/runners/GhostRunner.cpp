#include "runners/GhostRunner.h"

#include <algorithm>

#include "game/GameController.h"
#include "level/LevelDatabase.h"
#include "level/SharedNames.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
#include "platform/core/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/storage/BestRunStore.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/CharacterFace.h"
#include "runners/PlayerController.h"

namespace {

// A run longer than this is not noted further (an hour of steps; no level is nearly so long).
constexpr size_t MAX_STEPS = 3600 * 50;

std::string SkinKeyOf(const Skin& skin) { return skin.group + " " + skin.name; }

float Ramp(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

GhostPose PoseOf(const SceneObject& character) {
  GhostPose p;
  p.position = character.position();
  p.scale = Vec2(character.localScale());
  p.yaw = QuatToEuler(character.rotation()).y;
  return p;
}

}  // namespace

GhostRunner* GhostRunner::Build(World& world, GameController* game, PlayerController* player,
                                const LevelDatabase& levels, SceneObject* cameraObject) {
  SceneObject* root = world.CreateObject(NAME);
  auto* ghost = root->AddComponent<GhostRunner>();
  ghost->player = player;
  ghost->levelDatabase = &levels;
  ghost->cameraObject = cameraObject;
  ghost->body_ = world.CreateObject(BODY, root);
  ghost->body_->SetActive(false);
  // A run of the longest shipped level fits without the list growing during play.
  ghost->steps_.reserve(60 * 50);
  if (game) game->onLevelSetUp = [ghost] { ghost->LevelSetUp(); };
  return ghost;
}

bool GhostRunner::Enabled(const KeyValueStore& store) { return store.GetInt(IS_GHOST, 1) != 0; }

bool GhostRunner::Better(int gems, int timeMs, const BestRun& kept) {
  return gems > kept.gems || (gems == kept.gems && timeMs < kept.timeMs);
}

// ---- the run -------------------------------------------------------------------------------

void GhostRunner::LevelSetUp() {
  GameController* game = GameController::instance;
  // A finish that no physics step has seen yet (one called directly, the level moved on at once)
  // is kept before the level changes under it.
  if (recording_ && game && game->gameStage == GameStage::FINISH) Finish();
  recording_ = false;
  running_ = false;
  Show(false);
  armed_ = game != nullptr;
  loaded_ = game && Load(game->currentLevel);
}

void GhostRunner::FixedUpdate() {
  GameController* game = GameController::instance;
  if (!game || !player) return;
  if (armed_ && game->gameStage == GameStage::GAME) {
    armed_ = false;
    recording_ = true;
    steps_.clear();
    startStep_ = time().fixedStepCount;
    runLevel_ = game->currentLevel;
    keptLevel_ = -1;
    const KeyValueStore* store = services().store.get();
    running_ = loaded_ && store && Enabled(*store);
    opacity_ = -1.0f;
  }
  if (!recording_) return;
  // The pose as this step begins, after the last one: the n-th noted pose is the character's
  // place n steps into the run.
  if (steps_.size() < MAX_STEPS) steps_.push_back(PoseOf(*player->object()));
  if (game->gameStage == GameStage::FINISH) Finish();
}

void GhostRunner::Finish() {
  recording_ = false;
  BestRunStore* store = services().bestRuns.get();
  if (!store || steps_.empty() || steps_.size() >= MAX_STEPS || !levelDatabase) return;
  const Level* level = levelDatabase->GetLevel(runLevel_);
  GameController* game = GameController::instance;
  if (!level || !game) return;
  const int timeMs = int(steps_.size() - 1) * int(time().fixedDeltaTime * 1000.0f + 0.5f);
  const int gems = player->catchedGems;
  // A kept run that cannot be shown (damaged, or of another version of the level) is no best.
  // Read into the same scratch each time, so a replay that keeps nothing allocates nothing.
  if (store->Get(runLevel_, scratchRun_) && Readable(scratchRun_, runLevel_, scratchPath_, nullptr) &&
      !Better(gems, timeMs, scratchRun_))
    return;
  GhostPath path;
  if (!GhostPath::FromSteps(steps_, time().fixedDeltaTime, BestRunStore::MAX_PATH_BYTES, path)) return;
  BestRun run;
  run.level = runLevel_;
  run.gems = gems;
  run.timeMs = timeMs;
  run.skin = SkinKeyOf(game->skin);
  run.levelHash = GhostPath::LevelHash(*level);
  run.path = path.Encode();
  if (recordingOfRun) run.recording = recordingOfRun();
  if (run.recording.size() > BestRunStore::MAX_RECORDING_BYTES) run.recording.clear();
  if (store->Put(run)) keptLevel_ = runLevel_;
}

bool GhostRunner::KeepRecording(const std::string& text) {
  BestRunStore* store = services().bestRuns.get();
  return store && keptLevel_ >= 0 && store->SetRecording(keptLevel_, text);
}

// ---- the best run --------------------------------------------------------------------------

bool GhostRunner::Readable(const BestRun& kept, int level, GhostPath& path, std::string* why) const {
  const Level* l = levelDatabase ? levelDatabase->GetLevel(level) : nullptr;
  if (!l) return false;
  if (kept.levelHash != GhostPath::LevelHash(*l)) {
    if (why) *why = "was run on another version of the level";
    return false;
  }
  if (!GhostPath::Decode(kept.path, kept.timeMs, path, why ? *why : scratchWhy_)) return false;
  return true;
}

bool GhostRunner::Load(int level) {
  const BestRunStore* store = services().bestRuns.get();
  BestRun kept;
  if (!store || !levelDatabase || !store->Get(level, kept)) return false;
  std::string why;
  if (!Readable(kept, level, path_, &why)) {
    if (reported_.insert(level).second) log().Warning(store->Describe(level) + ": " + why + "; no ghost for it");
    return false;
  }
  DressModel(kept.skin);
  return model_ != nullptr;
}

void GhostRunner::DressModel(const std::string& skinKey) {
  const Skin* skin = nullptr;
  for (const Skin& s : levelDatabase->skins)
    if (SkinKeyOf(s) == skinKey) skin = &s;
  // A skin the table no longer has: the ghost wears the player's own.
  if (!skin && GameController::instance) skin = &GameController::instance->skin;
  if (!skin || skin->prefab.empty()) return;
  if (model_ && modelSkin_ == SkinKeyOf(*skin)) return;
  if (model_) world().Destroy(model_);
  materials_.clear();
  model_ = world().Instantiate(skin->prefab, body_);
  modelSkin_ = SkinKeyOf(*skin);
  if (!model_) return;
  model_->SetLocalPosition(Vec3(0.0f));
  model_->SetLocalRotation(QuatIdentity());
  // A shade smaller than the character: where the two run as one, the ghost's surface lies
  // inside the character's, which hides it, and only what differs (a squeeze) shows beside it.
  model_->SetLocalScale(Vec3(INSET));
  // Sparkles and the like would stay solid on a see-through body.
  std::vector<ParticleSystem*> effects;
  model_->GetComponentsInChildren(effects, true);
  for (ParticleSystem* p : effects) p->object()->SetActive(false);
  // The ghost is the body (its outgrowths and pattern with it) and the face's eyes and mouth;
  // the small touches (cheeks, gloss, the lights in the eyes, seeds, stems, leaves) would only
  // blur on a see-through body, and each would cost a draw call of its own.
  std::vector<const SceneObject*> eyes, mouths;
  if (const CharacterFace* face = model_->GetComponent<CharacterFace>()) {
    eyes.assign(face->eyes.begin(), face->eyes.end());
    mouths = {face->smile, face->openMouth, face->winceMouth};
  }
  auto shown = [&](const MeshRenderer& r) {
    const SceneObject* o = r.object();
    if (r.sharedMaterial()->shading() == Shading::CHARACTER || o->name == "Pattern") return true;
    if (std::find(eyes.begin(), eyes.end(), o) != eyes.end()) return true;
    for (const SceneObject* mouth : mouths)
      if (mouth && (o == mouth || o->IsChildOf(mouth))) return true;
    return false;
  };
  // Each material once, as a blended copy: parts that shared one still share one. Blended draws
  // go far to near, which would split a material's parts into many calls; a queue of its own
  // each keeps them to one call a material, in the order the model lists them (the body first,
  // then what lies on it).
  std::vector<MeshRenderer*> renderers;
  model_->GetComponentsInChildren(renderers, true);
  std::vector<std::pair<const Material*, MaterialPtr>> copies;
  for (MeshRenderer* r : renderers) {
    r->castShadows = false;
    if (!r->sharedMaterial()) continue;
    if (!shown(*r)) {
      r->SetEnabled(false);
      continue;
    }
    const MaterialPtr& original = r->sharedMaterial();
    auto it = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c.first == original.get(); });
    if (it == copies.end()) {
      MaterialPtr copy = original->Clone();
      copy->SetName(original->name() + " (Ghost)");
      copy->SetRenderQueue(QUEUE + int(copies.size()));
      // Lit mostly from within and brightest at its rim: a ghost's glow, whatever the sun does.
      if (copy->shading() == Shading::CHARACTER) copy->SetFloat("_glow", std::max(copy->GetFloat("_glow"), GLOW));
      const char* property = original->HasColor(Names::MAIN_COLOR) || !original->HasColor("_BaseColor")
                                 ? Names::MAIN_COLOR
                                 : "_BaseColor";
      const Color colour = original->HasColor(property) ? original->GetColor(property) : Color::White();
      materials_.push_back({copy, property, Lerp(colour, Color::White(), PALE)});
      copies.emplace_back(original.get(), copy);
      it = copies.end() - 1;
    }
    r->SetSharedMaterial(it->second);
  }
  opacity_ = -1.0f;
}

// ---- drawing -------------------------------------------------------------------------------

void GhostRunner::Show(bool on) {
  if (body_ && body_->activeSelf() != on) body_->SetActive(on);
}

void GhostRunner::ApplyOpacity(float opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  for (const GhostMaterial& m : materials_) m.material->SetColor(m.property, m.colour.WithAlpha(m.colour.a * opacity));
}

void GhostRunner::LateUpdate() {
  if (!running_) return;
  const float t =
      (float(time().fixedStepCount - startStep_) + world().renderAlpha()) * time().fixedDeltaTime;
  const float end = path_.duration();
  if (t >= end) {
    // Gone at the finish.
    running_ = false;
    Show(false);
    return;
  }
  const GhostPose pose = path_.At(t);
  body_->SetPosition(pose.position);
  body_->SetRotation(EulerToQuat(Vec3(0.0f, pose.yaw, 0.0f)));
  body_->SetLocalScale(Vec3(pose.scale, 1.0f));
  float opacity = OPACITY * Ramp(t / FADE_IN) * Ramp((end - t) / FADE_OUT);
  if (cameraObject) {
    const Mat4 lens = cameraObject->DrawnLocalToWorld();
    const Vec3 eye = Vec3(lens[3]);
    const Vec3 middle = pose.position + Vec3(0.0f, 0.5f * pose.scale.y, 0.0f);
    opacity *= Ramp((glm::distance(eye, middle) - CAMERA_GONE) / (CAMERA_CLEAR - CAMERA_GONE));
    // A ghost that falls behind comes between the camera and the character: it goes before it
    // could cover the character.
    const Vec3 forward = glm::normalize(Vec3(lens[2]));
    const Vec3 character = Vec3(player->object()->DrawnLocalToWorld() * Vec4(0.0f, 0.5f, 0.0f, 1.0f));
    opacity *= Ramp((glm::dot(middle - character, forward) + BEHIND_GONE) / BEHIND_GONE);
  }
  ApplyOpacity(opacity);
  Show(opacity > 0.0f);
}
