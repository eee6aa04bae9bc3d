/*
 * Sends each line to up to three places, stderr, an open file and memory, each switched on
 * independently, and closes the file when the log is destroyed.
 */
#include "platform/core/Log.h"

Log::~Log() { CloseFile(); }

void Log::Write(Level level, std::string_view line) {
  const char* prefix = level == Level::ERROR ? "error: " : level == Level::WARNING ? "warning: " : "";
  if (toStderr_) std::fprintf(stderr, "%s%.*s\n", prefix, int(line.size()), line.data());
  if (file_) {
    std::fprintf(file_, "%s%.*s\n", prefix, int(line.size()), line.data());
    // Flushed line by line so the latest lines survive a crash.
    std::fflush(file_);
  }
  // Kept without the prefix, so captured lines do not show their level.
  if (capture_) captured_.emplace_back(line);
}

bool Log::OpenFile(const std::string& path) {
  CloseFile();
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) {
    std::fprintf(stderr, "warning: cannot open log file %s\n", path.c_str());
    return false;
  }
  return true;
}

void Log::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool Log::Contains(std::string_view fragment) const {
  for (const auto& l : captured_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Log::TakeCaptured() {
  std::vector<std::string> lines;
  lines.swap(captured_);
  return lines;
}
