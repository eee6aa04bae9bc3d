#pragma once
// A fresh folder of this run for the saves of a headless command run without a data folder, so
// that a relaunch in a driver script finds what the first game saved; removed when it goes.
#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  // command names the folder ("squish-run-<command>-<pid>" in the system's temporary folder).
  explicit ScratchFolder(const std::string& command);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};
