/*
 * Makes a folder named after the command and process id, and deletes it on destruction; file
 * system errors are dropped.
 */
#include "app/ScratchFolder.h"

#include <unistd.h>

#include <system_error>

ScratchFolder::ScratchFolder(const std::string& command)
    : path_(std::filesystem::temp_directory_path() / ("squish-run-" + command + "-" + std::to_string(::getpid()))) {
  std::error_code ignored;
  // Process ids are reused, so a killed run's leftovers may be here.
  std::filesystem::remove_all(path_, ignored);
  std::filesystem::create_directories(path_, ignored);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
