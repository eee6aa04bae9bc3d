#pragma once
// Runs the built squish-run program as a shell would, with its exit code and both streams.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ProgramResult {
  int code = -1;
  std::string out, err;
};

inline std::string SlurpFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// args are given to the shell as they stand (quote paths yourself); env goes in front of the
// program ("DISPLAY=").
inline ProgramResult RunProgram(const std::string& args, const std::string& env = "") {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("squish_program_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = env + (env.empty() ? "" : " ") + "'" + SQUISH_RUN_BINARY + "' " + args + " >'" +
                    (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  int status = std::system(cmd.c_str());
  ProgramResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = SlurpFile(dir / "out");
  r.err = SlurpFile(dir / "err");
  fs::remove_all(dir);
  return r;
}
