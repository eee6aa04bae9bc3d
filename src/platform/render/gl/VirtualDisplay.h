#pragma once
// A private X server (Xvfb) for tests and benchmarks on machines without a display. It picks a
// free display number itself (-displayfd), so parallel test runs never race for one, and it is
// stopped when this object goes. Where DISPLAY is set already nothing is started.
#include <string>

#include <sys/types.h>

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Makes sure DISPLAY names a display: the present one, or a new Xvfb. False with the reason.
  bool Ensure(std::string& error);
  bool started() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
