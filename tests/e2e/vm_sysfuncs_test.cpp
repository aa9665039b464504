// The file, system-function and shell commands end to end: the scripts
// tests/e2e/scripts/sysfuncs.qxa (files, listings, tokenizer, the script's
// log) and sysfuncs_host.qxa (clipboard, registry, boxes and dialogs) run
// by the real quelix.exe in a game folder holding their input files. A
// failed check ends the run with the report of a missing label "FAIL_<n>".
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

// Returns the script's source as raw bytes. An empty result is what RunScript below takes as a
// script that could not be read.
std::string Script(const std::string& name) {
  return ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\" + name);
}

// Keeps error records and the dialogs titled as debug info, in their logged order. Message boxes,
// shell calls and other dialogs are dropped, because the host script brings those up on purpose
// and they must not count as failures.
std::vector<TestLogRecord> Reports(const std::vector<TestLogRecord>& records) {
  std::vector<TestLogRecord> out;
  for (const TestLogRecord& r : records)
    if (r.kind == "error" || (r.kind == "dialog" && r.caption == "QUELIX Debug Info.")) out.push_back(r);
  return out;
}

// Builds the game folder, adds the extra folders and runs the script to its end. The folder
// belongs to *keep and *out only points into it, so keep must outlive every use of the game. On
// false, *out and *exitCode are left unset, which is why callers assert the result before going
// on.
bool RunScript(const std::string& name, GameFolder** out, const std::vector<std::pair<std::string, std::string>>& files,
               const std::vector<std::string>& folders, DWORD* exitCode, std::unique_ptr<GameFolder>* keep) {
  GameRecipe recipe;
  recipe.script = Script(name);
  if (recipe.script.empty()) {
    ADD_FAILURE() << name << " cannot be read";
    return false;
  }
  recipe.files = files;
  *keep = MakeGame(recipe);
  if (!*keep) return false;
  GameFolder& game = **keep;
  // CreateDirectoryA makes one level at a time, so a parent has to come before its child, as
  // "list" before "list\\data". The result is ignored, so a folder that already exists does no
  // harm.
  for (const std::string& f : folders) CreateDirectoryA((game.dir() + "\\" + f).c_str(), nullptr);
  GameResult result;
  if (!RunGameToEnd(game, RunOptions(), &result)) return false;
  *exitCode = result.exitCode;
  *out = &game;
  return true;
}

}  // namespace

TEST(VmSysfuncsE2E, FilesListingsTokenizerAndLog) {
  std::unique_ptr<GameFolder> keep;
  GameFolder* game;
  DWORD code = 1;
  ASSERT_TRUE(RunScript("sysfuncs.qxa", &game,
                        {{"data.csv", "a,b\r\n\"x,y\", z\r\nc"},
                         {"lines.txt", "A\r\nB"},
                         {"src.txt", "a=1;\r\nx /* c\r\n*/y\r\n"},
                         {"long.csv", std::string(5000, 'x') + ",y"},
                         {"long.txt", std::string(6000, 'z')},
                         {"list\\a.png", "x"},
                         {"list\\b.PNG", "x"},
                         {"list\\c.txt", "x"}},
                        {"list", "list\\data", "copy"}, &code, &keep));
  std::vector<TestLogRecord> reports = Reports(game->Records());
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(code, 0u);
  // The comparison is on raw bytes: A and B are each followed by a lone CR, and CR LF stands only
  // at the end of the file.
  EXPECT_EQ(ReadFileBytes(game->dir() + "\\result.txt"), "A\rB\r|\"x,y\"|\"x,y\"\r\n");
  EXPECT_EQ(ReadFileBytes(game->dir() + "\\result2.txt"), "A\rB\r|\r\n");
  EXPECT_EQ(ReadFileBytes(game->dir() + "\\result3.txt"), "hello\r\r|\r\n");
  EXPECT_EQ(ReadFileBytes(game->dir() + "\\copy\\data.csv"), "a,b\r\n\"x,y\", z\r\nc");
  std::string log = ReadFileBytes(game->dir() + "\\debuglog.txt");
  const std::string rule = "//" + std::string(76, '-');
  // Position 0 is required, so nothing may precede the header's rule in the log.
  ASSERT_EQ(log.find(rule + "\n//■"), 0u) << log;
  // The %d must arrive literally: logged text is not treated as a format string.
  EXPECT_NE(log.find(rule + "\nline %d one\nline two\n"), std::string::npos) << log;
}

TEST(VmSysfuncsE2E, ClipboardRegistryBoxesAndDialogs) {
  // With /f, reg overwrites without asking, so keys left from an earlier run do not stall the
  // test. The HKLM keys below need administrator rights; without them the assertion ends the test
  // before the game starts.
  ASSERT_EQ(system("reg add \"HKCU\\Software\\QxSysfuncsTest\" /v Path /d \"C:\\game\" /f >NUL 2>&1"), 0);
  ASSERT_EQ(system("reg add \"HKCU\\Software\\QxSysfuncsTest\" /v Bin /t REG_BINARY /d 616263 /f >NUL 2>&1"), 0);
  ASSERT_EQ(system("reg add \"HKLM\\Software\\QxSysfuncsTest\" /v V /d 1 /f >NUL 2>&1"), 0);
  ASSERT_EQ(system("reg add \"HKLM\\Software\\QxSysfuncsTest\" /v W /d 2 /f >NUL 2>&1"), 0);
  ASSERT_EQ(system("reg add \"HKLM\\Software\\QxSysfuncsTest\\Sub\" /f >NUL 2>&1"), 0);
  std::unique_ptr<GameFolder> keep;
  GameFolder* game;
  DWORD code = 1;
  ASSERT_TRUE(RunScript("sysfuncs_host.qxa", &game, {{"clip.txt", "A\r\nB"}}, {"sub"}, &code, &keep));
  std::vector<TestLogRecord> records = game->Records();
  std::vector<TestLogRecord> reports = Reports(records);
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(code, 0u);
  std::string host = ReadFileBytes(game->dir() + "\\host.txt");
  // "C:\\game|" is 8 characters: the Path value set above, then the bar. What follows differs
  // between machines, so only its presence is checked, by a total above 10 bytes.
  EXPECT_EQ(host.substr(0, 8), "C:\\game|") << host;
  EXPECT_GT(host.size(), 10u) << "the Windows folder";
  // The delete function took the value and the key.
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QxSysfuncsTest", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadFileBytes(game->dir() + "\\sub\\here.txt"), "in sub\r\n");
  // Of the machine key only the value V and the sub-key went.
  HKEY machine;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxSysfuncsTest", 0, KEY_READ, &machine), ERROR_SUCCESS);
  // With no buffers passed, the query only tells whether the value exists.
  EXPECT_NE(RegQueryValueExA(machine, "V", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(machine, "W", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  HKEY sub;
  EXPECT_NE(RegOpenKeyExA(machine, "Sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
  RegCloseKey(machine);
  // RegDeleteKeyA refuses a key that still has sub-keys, so Sub goes first. Its result is ignored
  // because Sub is normally gone by now.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QxSysfuncsTest\\Sub");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QxSysfuncsTest");
  std::vector<std::string> seen;
  // Collects what the user would have seen, in order. Message boxes become "caption:text", so an
  // empty caption leaves a leading colon, as in ":= hi"; dialogs and shell calls get their kind in
  // front. A message box naming a .DLL falls through to the else branch, matches neither kind
  // there and is left out.
  for (const TestLogRecord& r : records)
    if (r.kind == "msgbox" && r.text.find(".DLL") == std::string::npos) seen.push_back(r.caption + ":" + r.text);
    else if ((r.kind == "dialog" && r.caption != "QUELIX Debug Info.") || r.kind == "shell")
      seen.push_back(r.kind + " " + r.caption + ":" + r.text);
  std::vector<std::string> expected = {"Q1:yes or no",          "Q2:three",
                                       "Q3:ok or cancel",       "dialog Name:your name",
                                       "dialog 編集:x",          "dialog 保存する場所を指定してください。:shot.bmp",
                                       "dialog browse:pick",    ":= hi",
                                       ":COM:10 Deleted.", "shell IExplore:http://localhost/"};
  EXPECT_EQ(seen, expected);
  // Removes the key if the script failed to, since the check above does not stop the test.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QxSysfuncsTest");
}
