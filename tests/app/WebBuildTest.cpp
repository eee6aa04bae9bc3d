// The browser build gives the same bytes for the same sources, so that the service worker's cache
// (named after a hash of the files) changes only when a file does: the content package is listed
// file by file in name order whatever order the file system lists them in, and the loader loses
// Emscripten's random package id and the build machine's path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SCRIPTS = fs::path(SQUISH_RUN_SOURCES) / ".." / "cmake" / "web";

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

int RunScript(const std::string& script, const std::vector<std::string>& defines) {
  std::string command = "cmake";
  for (const std::string& d : defines) command += " '-D" + d + "'";
  command += " -P '" + (SCRIPTS / script).string() + "' >/dev/null 2>&1";
  return std::system(command.c_str());
}

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("squish-web-build-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
};

// A loader as Emscripten writes it: a random id, the package's full path on the build machine.
std::string Loader(const std::string& uuid, const std::string& dataPath) {
  return "var m={\"remote_package_size\":3,\"package_uuid\":\"" + uuid + "\"};var PACKAGE_NAME=\"" + dataPath +
         "\";var REMOTE_PACKAGE_BASE=\"game.data\";Module[\"removeRunDependency\"](\"datafile_" + dataPath + "\")";
}

TEST(WebBuild, TwoBuildsOfTheSameContentGiveTheSameLoaderWithNoRandomIdOrPath) {
  Scratch s;
  // Two builds in two places, each with its own random id, of the same content.
  std::vector<std::string> loaders;
  const char* uuids[] = {"197af267-7309-4af3-9a8f-4eda7c82856d", "0c4b1f9e-2d5a-4c3b-8e7f-6a5b4c3d2e1f"};
  for (int build = 0; build < 2; ++build) {
    const fs::path site = s.dir / ("checkout" + std::to_string(build)) / "site";
    Write(site / "game.data", "abc");
    Write(site / "game.js", Loader(uuids[build], (site / "game.data").string()));
    ASSERT_EQ(RunScript("SteadyPackage.cmake", {"JS=" + (site / "game.js").string(), "DATA=" + (site / "game.data").string()}), 0);
    loaders.push_back(Read(site / "game.js"));
  }
  EXPECT_EQ(loaders[0], loaders[1]);
  // The id is the package's hash (sha256 of "abc" begins ba7816bf 8f01cfea 414140de 5dae2223...).
  EXPECT_NE(loaders[0].find("\"package_uuid\":\"ba7816bf-8f01-cfea-4141-40de5dae2223\""), std::string::npos) << loaders[0];
  EXPECT_EQ(loaders[0].find(s.dir.string()), std::string::npos) << "no path of the build machine: " << loaders[0];
  EXPECT_NE(loaders[0].find("PACKAGE_NAME=\"game.data\""), std::string::npos) << loaders[0];
  EXPECT_NE(loaders[0].find("\"datafile_game.data\""), std::string::npos) << loaders[0];

  // Other content, another id.
  const fs::path site = s.dir / "checkout0" / "site";
  Write(site / "game.data", "abd");
  Write(site / "game.js", Loader(uuids[0], (site / "game.data").string()));
  ASSERT_EQ(RunScript("SteadyPackage.cmake", {"JS=" + (site / "game.js").string(), "DATA=" + (site / "game.data").string()}), 0);
  EXPECT_NE(Read(site / "game.js"), loaders[0]);
}

TEST(WebBuild, TheContentPackageListsItsFilesInNameOrderWhateverOrderTheyWereMadeIn) {
  Scratch s;
  const std::vector<std::string> made[] = {{"walls.json", "locale/en.json", "font.ttf", "levels.json", "locale/de.json"},
                                           {"locale/de.json", "levels.json", "font.ttf", "locale/en.json", "walls.json"}};
  std::vector<std::string> lists;
  for (int build = 0; build < 2; ++build) {
    // The same folder in both builds, as the build's own content folder is.
    const fs::path content = s.dir / "content";
    fs::remove_all(content);
    for (const std::string& f : made[build]) Write(content / f, f);
    const fs::path out = s.dir / ("preload" + std::to_string(build) + ".rsp");
    ASSERT_EQ(RunScript("PreloadList.cmake", {"DIR=" + content.string(), "OUT=" + out.string()}), 0);
    lists.push_back(Read(out));
  }
  EXPECT_EQ(lists[0], lists[1]);
  const std::string c = (s.dir / "content").string();
  EXPECT_EQ(lists[0], "--preload-file '" + c + "/font.ttf@/content/font.ttf'\n" +
                          "--preload-file '" + c + "/levels.json@/content/levels.json'\n" +
                          "--preload-file '" + c + "/locale/de.json@/content/locale/de.json'\n" +
                          "--preload-file '" + c + "/locale/en.json@/content/locale/en.json'\n" +
                          "--preload-file '" + c + "/walls.json@/content/walls.json'\n");
}

}  // namespace
