#pragma once
// The diagnostic log: lines go to stderr and, when opened, a log file; tests capture them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class Log {
 public:
  enum class Level { INFO, WARNING, ERROR };

  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Info(std::string_view line) { Write(Level::INFO, line); }
  void Warning(std::string_view line) { Write(Level::WARNING, line); }
  void Error(std::string_view line) { Write(Level::ERROR, line); }
  void Write(Level level, std::string_view line);

  void SetStderr(bool on) { toStderr_ = on; }
  // Appends to the file at path; false (and a line on stderr) when it cannot be opened.
  bool OpenFile(const std::string& path);
  void CloseFile();

  // Capturing keeps the lines in memory until a reader takes or clears them (tests read them
  // back, the driver hands them out in its snapshots).
  void SetCapture(bool on) { capture_ = on; }
  const std::vector<std::string>& captured() const { return captured_; }
  bool Contains(std::string_view fragment) const;
  void ClearCaptured() { captured_.clear(); }
  // The lines captured so far, oldest first; the log keeps none of them.
  std::vector<std::string> TakeCaptured();

 private:
  bool toStderr_ = true;
  bool capture_ = false;
  std::FILE* file_ = nullptr;
  std::vector<std::string> captured_;
};
