/*
 * Picks the folder for saved data and makes sure it exists. Locate passes the environment's values
 * to Choose, which only builds a path from its arguments, and then does the disk work itself.
 */
#include "platform/storage/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string DataFolder::Choose(const std::string& overrideFolder, const char* xdgDataHome, const char* home,
                               std::string& error) {
  if (!overrideFolder.empty()) return overrideFolder;
  // A relative XDG_DATA_HOME is to be ignored, so the folder never depends on where we were started.
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute())
    return (fs::path(xdgDataHome) / APP_FOLDER).string();
  // A HOME of /home/u gives /home/u/.local/share/squish-run.
  if (home && *home) return (fs::path(home) / ".local" / "share" / APP_FOLDER).string();
  error = "no data folder: neither XDG_DATA_HOME nor HOME is set (pass --data DIR)";
  return "";
}

bool DataFolder::Locate(const std::string& overrideFolder, std::string& folder, std::string& error) {
  std::string chosen = Choose(overrideFolder, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), error);
  if (chosen.empty()) return false;
  std::error_code ec;
  // The return value is also false for a folder that already exists, so ec alone decides failure.
  fs::create_directories(chosen, ec);
  if (ec) {
    error = "cannot create data folder " + chosen + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(chosen, ec)) {
    error = "data folder " + chosen + " is not a folder";
    return false;
  }
  // Written only on success; after a failure the caller's folder is unchanged.
  folder = chosen;
  return true;
}
