// Placeholder until the content commands land.
#include <cstdio>

#include "app/Commands.h"

int CommandValidate(const Args&) {
  std::fprintf(stderr, "validate: not built yet\n");
  return 2;
}

int CommandLevelgen(const Args&) {
  std::fprintf(stderr, "levelgen: not built yet\n");
  return 2;
}
