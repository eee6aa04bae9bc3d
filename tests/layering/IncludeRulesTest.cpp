// The layering the build links is the layering the sources keep: every include in src/ reaches only
// its own library, a library it links (directly or through another), or an outside header that no
// backend claims for itself. The rules come from layering.txt, which CMake writes from its links.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One parsed line of the rules. Folders in dirs are written relative to the source root; uses
// names the libraries linked directly, and headers holds path prefixes of outside includes that
// this library claims for itself.
struct Library {
  std::string name;
  std::vector<std::string> dirs, uses, headers;
};

std::vector<std::string> Words(const std::string& field) {
  std::vector<std::string> out;
  std::string word;
  // The extra space at the end closes the last word, so no flush is needed after the loop. Runs of
  // separators give no empty words: "GLFW/;EGL/\n" style lists come out as "GLFW/" and "EGL/".
  for (char c : field + ' ') {
    if (c == ' ' || c == ';') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

// One library a line: "name | dirs | uses | headers", lists split by spaces or semicolons.
std::vector<Library> ParseRules(const std::string& text) {
  std::vector<Library> libs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '|')) fields.push_back(field);
    // Blank lines and lines without a '|' give fewer than two fields and are passed over.
    if (fields.size() < 2) continue;
    // Pads missing trailing columns with empty text, since getline yields no field after a final
    // '|'. Without it fields[2] or fields[3] could be read past the end.
    fields.resize(4);
    std::vector<std::string> name = Words(fields[0]);
    if (name.size() != 1) continue;
    libs.push_back({name[0], Words(fields[1]), Words(fields[2]), Words(fields[3])});
  }
  return libs;
}

// Every include that goes the wrong way, as "file:line: why", files relative to the sources.
std::vector<std::string> CheckIncludes(const fs::path& sources, const std::vector<Library>& libs) {
  std::map<std::string, size_t> owner;  // folder -> library
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < libs.size(); ++i) {
    byName[libs[i].name] = i;
    // Folders match exactly, so a subfolder needs an entry of its own. If two libraries list one
    // folder, the later line wins.
    for (const std::string& d : libs[i].dirs) owner[d] = i;
  }
  // What each library may reach: itself and everything it links, through any depth.
  std::vector<std::set<size_t>> reach(libs.size());
  for (size_t i = 0; i < libs.size(); ++i) {
    std::vector<size_t> todo{i};
    while (!todo.empty()) {
      size_t l = todo.back();
      todo.pop_back();
      // A library already in the set is not expanded again, which ends the walk on circular links.
      // With high linking mid and mid linking low, high reaches all three and may include low
      // directly.
      if (!reach[i].insert(l).second) continue;
      for (const std::string& u : libs[l].uses)
        if (auto it = byName.find(u); it != byName.end()) todo.push_back(it->second);
    }
  }

  // Group 1 is the opening quote or bracket, group 2 the path. The '#' must be the first thing on
  // the line after blanks, so an include behind // does not count.
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> problems;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(sources))
    if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
      files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the problem list the same on every run,
  // which the test below relies on when it indexes it.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string rel = file.lexically_relative(sources).generic_string();
    auto from = owner.find(fs::path(rel).parent_path().generic_string());
    if (from == owner.end()) {
      problems.push_back(rel + ": its folder belongs to no library");
      continue;
    }
    const Library& lib = libs[from->second];
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      std::string target = m[2];
      std::string where = rel + ":" + std::to_string(number) + ": includes " + target;
      // A quoted include counts as one of our own when the file exists under the source root. A
      // quoted path not found there falls through to the outside header check.
      if (m[1] == "\"" && fs::exists(sources / target)) {
        auto to = owner.find(fs::path(target).parent_path().generic_string());
        if (to == owner.end())
          problems.push_back(where + ", in a folder of no library");
        else if (!reach[from->second].count(to->second))
          problems.push_back(where + " of " + libs[to->second].name + ", which " + lib.name + " does not link");
        continue;
      }
      // A claimed header is refused to every library but its owner. Linking the owner does not
      // help, because reach plays no part here.
      for (const Library& other : libs)
        for (const std::string& prefix : other.headers)
          if (&other != &lib && target.rfind(prefix, 0) == 0)
            problems.push_back(where + ", which only " + other.name + " may include");
    }
  }
  return problems;
}

// A file that cannot be opened reads as empty text, which ParseRules turns into an empty list.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(IncludeRules, TheSourcesKeepTheLinkedLayering) {
  // Both paths are macros set outside this code. The size check below stops early on an empty or
  // cut rules file, where otherwise source files would be reported one by one as belonging to no
  // library.
  std::vector<Library> libs = ParseRules(ReadFile(SQUISH_RUN_LAYERING));
  ASSERT_GE(libs.size(), 10u) << "layering.txt lists the libraries: " << SQUISH_RUN_LAYERING;
  std::vector<std::string> problems = CheckIncludes(SQUISH_RUN_SOURCES, libs);
  std::string all;
  for (const std::string& p : problems) all += "  src/" + p + "\n";
  EXPECT_TRUE(problems.empty()) << "includes against the layering:\n" << all;
}

// A small tree with each kind of wrong include, and right ones beside them.
TEST(IncludeRules, NamesFileAndLineOfEveryWrongInclude) {
  // mkdtemp overwrites the X's in place, so root must be taken from name after the call.
  std::string name = (fs::temp_directory_path() / "include-rules-XXXXXX").string();
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  fs::path root = name;
  WriteFile(root / "low/Low.h", "#pragma once\n#include <vector>\n");
  WriteFile(root / "low/Low.cpp", "#include \"low/Low.h\"\n\n#include \"high/High.h\"\n");
  WriteFile(root / "mid/Mid.h", "#pragma once\n#include \"low/Low.h\"\n");
  WriteFile(root / "high/High.h", "#pragma once\n#include \"mid/Mid.h\"\n#include \"low/Low.h\"\n");
  WriteFile(root / "high/Window.cpp", "#include \"high/High.h\"\n#include <GLFW/glfw3.h>\n");
  WriteFile(root / "back/Back.cpp", "#include <GLFW/glfw3.h>\n#include \"low/Low.h\"\n");
  WriteFile(root / "stray/Stray.h", "#pragma once\n");
  std::vector<Library> libs = ParseRules(
      "low | low |  | \n"
      "mid | mid | low | \n"
      "high | high | mid | \n"
      "back | back | low | GLFW/;EGL/\n");
  std::vector<std::string> problems = CheckIncludes(root, libs);
  // Removed before the assertions, so a failing ASSERT leaves no tree behind.
  fs::remove_all(root);
  ASSERT_EQ(problems.size(), 3u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "high/Window.cpp:2: includes GLFW/glfw3.h, which only back may include");
  EXPECT_EQ(problems[1], "low/Low.cpp:3: includes high/High.h of high, which low does not link");
  EXPECT_EQ(problems[2], "stray/Stray.h: its folder belongs to no library");
}

}  // namespace
