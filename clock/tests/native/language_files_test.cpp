// The language packs against the resource script: every text the program
// shows from its resources has a line in both packs, in the script's order.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// Control texts, captions, the string table and the version strings the
// About box shows, each once, in the order of the script.
std::vector<std::string> ScriptTexts(const std::string& path) {
  static const std::regex control(R"re(^\s*(PUSHBUTTON|DEFPUSHBUTTON|LTEXT|CTEXT|RTEXT|GROUPBOX|AUTOCHECKBOX|CAPTION)\s+"([^"]*)\")re");
  static const std::regex string(R"re(^\s*IDS_\w+\s+"([^"]*)\")re");
  static const std::regex value(R"re(^\s*VALUE\s+"(FileDescription|Comments|LegalCopyright)",\s*"([^"]*)\")re");
  // Contact values are addresses, not texts.
  static const std::set<std::string> kept = {"support@brenvik.example", "www.brenvik.example"};
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (const std::string& line : ReadLines(path)) {
    std::smatch m;
    std::string t;
    if (std::regex_search(line, m, control)) t = m[2];
    else if (std::regex_search(line, m, string)) t = m[1];
    else if (std::regex_search(line, m, value)) t = m[2];
    if (t.empty() || kept.count(t) || !seen.insert(t).second) continue;
    texts.push_back(t);
  }
  return texts;
}

}  // namespace

TEST(LanguagePacks, HoldEveryTextOfTheResourceScriptInOrder) {
  const std::string dir = HORLANE_SOURCE_DIR;
  const std::vector<std::string> texts = ScriptTexts(dir + "/app/horlane.rc");
  ASSERT_GT(texts.size(), 30u);
  const std::vector<std::string> english = ReadLines(dir + "/lang/english.txt");
  const std::vector<std::string> russian = ReadLines(dir + "/lang/russian.txt");
  ASSERT_GE(english.size(), 2u);
  EXPECT_EQ(english[0], "1033");
  EXPECT_EQ(russian[0], "1049");
  EXPECT_EQ(std::vector<std::string>(english.begin() + 2, english.end()), texts);
  EXPECT_EQ(russian.size(), english.size());
  for (size_t i = 2; i < russian.size(); ++i) EXPECT_FALSE(russian[i].empty()) << "line " << i + 1;
}
