/*
 * Gives the process an X display: it keeps the one DISPLAY names, or forks an Xvfb child and
 * learns its display number through a pipe. The number then goes into DISPLAY, where X clients
 * opened later in this process look. A pid is kept just for a server started here, so the
 * destructor leaves a display that was already present alone.
 */
#include "platform/render/gl/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool VirtualDisplay::Ensure(std::string& error) {
  const char* present = std::getenv("DISPLAY");
  if (present && *present) {
    display_ = present;
    return true;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    error = "cannot make a pipe for Xvfb";
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    error = "cannot start Xvfb";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that dies ends the pipe: read returns 0 at once
  // instead of poll waiting out its 15 seconds.
  close(fds[1]);
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
    char buffer[32];
    ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    number.append(buffer, size_t(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    error = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  pid_ = pid;
  // Xvfb's "99" and newline has been trimmed to "99" and becomes ":99".
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}
