#include "scene/Game.h"

Game::~Game() { world_.reset(); }

std::unique_ptr<Game> Game::Create(const Options& options, const Installer& install, std::vector<std::string>& errors) {
  std::unique_ptr<Game> game(new Game());
  game->content_ = std::make_unique<GameContent>();
  for (const ContentProblem& p : ContentLoader::LoadFolder(options.contentDir, *game->content_))
    errors.push_back(p.Text());
  std::string audioError;
  if (!LoadAudioSettings(options.contentDir + "/audio.json", game->audio_, audioError)) errors.push_back(audioError);
  if (!errors.empty()) return nullptr;
  if (game->content_->levelDatabase.levels.empty()) {
    errors.push_back(options.contentDir + "/" + ContentLoader::LEVELS_FILE + ": levels: the level list is empty");
    return nullptr;
  }
  game->world_ = std::make_unique<World>(options.seed);
  if (install) install(*game->world_);
  game->refs_ = GameScene::Build(*game->world_, *game->content_, game->audio_);
  return game;
}
