#pragma once
// Where the player's saved progress lives: an explicit folder (the --data option), else
// $XDG_DATA_HOME/squish-run, else ~/.local/share/squish-run. Paths are used as given.
#include <string>

class DataFolder {
 public:
  // The folder the rules pick, without touching the disk; empty (and a reason) when none can be
  // found. xdgDataHome and home are the environment's values (nullptr when unset).
  static std::string Choose(const std::string& overrideFolder, const char* xdgDataHome, const char* home,
                            std::string& error);
  // Chooses from the real environment and creates the folder (and its parents) when missing.
  // Returns false with a reason naming the folder when it cannot be found or made.
  static bool Locate(const std::string& overrideFolder, std::string& folder, std::string& error);

  static constexpr const char* APP_FOLDER = "squish-run";
};
