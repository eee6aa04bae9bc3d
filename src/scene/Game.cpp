/*
 * Owns one running game: its content, world and pointer input. Create takes shared content or
 * loads it, lets the installer prepare the empty world, builds the scene, then attaches input.
 * Advance ticks that world unless paused. Pause and held sound are separate flags that
 * ApplySoundPause joins, so sound runs only when neither is set.
 */
#include "scene/Game.h"

#include <algorithm>

#include "platform/audio/AudioService.h"

Game::~Game() {
  // Input was made from the world, so it goes first. content_ is a member, released after this
  // body, when nothing in the world can point into it.
  input_.reset();
  world_.reset();
}

void Game::Advance(float dt) {
  if (paused_) return;
  if (resumed_) {
    dt = std::min(dt, Time::HEADLESS_FRAME);
    resumed_ = false;
  }
  world_->Tick(dt);
}

void Game::Pause() {
  if (paused_) return;
  paused_ = true;
  input_->CancelPointers();  // its drag handlers see the lift while the game is still whole
  ApplySoundPause();
}

void Game::Resume() {
  if (!paused_) return;
  paused_ = false;
  resumed_ = true;
  ApplySoundPause();
}

void Game::HoldSoundUntilGesture() {
  soundHeld_ = true;
  ApplySoundPause();
}

void Game::Gesture() {
  if (!soundHeld_) return;
  soundHeld_ = false;
  ApplySoundPause();
}

void Game::ApplySoundPause() {
  if (AudioService* audio = world_->services().audio.get()) audio->SetPaused(paused_ || soundHeld_);
}

std::shared_ptr<Game::LoadedContent> Game::Load(const std::string& contentDir, std::vector<std::string>& errors) {
  auto loaded = std::make_shared<LoadedContent>();
  // The caller's list may already hold messages, so only growth counts as failure. Audio is read
  // even after content problems, so one run reports both.
  size_t before = errors.size();
  for (const ContentProblem& p : ContentLoader::LoadFolder(contentDir, loaded->content)) errors.push_back(p.Text());
  std::string audioError;
  if (!LoadAudioSettings(contentDir + "/audio.json", loaded->audio, audioError)) errors.push_back(audioError);
  if (errors.size() != before) return nullptr;
  if (loaded->content.levelDatabase.levels.empty()) {
    errors.push_back(contentDir + "/" + ContentLoader::LEVELS_FILE + ": levels: the level list is empty");
    return nullptr;
  }
  return loaded;
}

std::unique_ptr<Game> Game::Create(const Options& options, const Installer& install, std::vector<std::string>& errors) {
  std::unique_ptr<Game> game(new Game());
  game->content_ = options.loaded ? options.loaded : Load(options.contentDir, errors);
  if (!game->content_) return nullptr;
  game->world_ = std::make_unique<World>(options.seed);
  if (install) install(*game->world_);
  game->refs_ = GameScene::Build(*game->world_, game->content_->content, game->content_->audio);
  game->input_ = std::make_unique<UIInput>(*game->world_);
  return game;
}
