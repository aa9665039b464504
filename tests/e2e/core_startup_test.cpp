// Start-up of the real program: one instance per program file and per
// folder, the refusals and the boxes of missing support libraries (each as
// its exact record), and the restart from a folder whose name has blanks.
#include <gtest/gtest.h>
#include "e2e_live_win.h"

namespace {

const EnvList kIdle = {{"KZ_TEST_NO_SCRIPTS", "1"}};

// The text the engine shows for a support library that did not load.
std::string LibraryBoxText(const char* dll, DWORD code) {
  char sys[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), sys, sizeof sys - 1, nullptr);
  return std::string(dll) + " エラーです。\r\n\r\nエラー番号 = " + std::to_string(code) + "\r\n\r\n" + sys;
}

// A window of the test's own, made the foreground window, so that a later
// activation of the engine's window is seen.
struct ForegroundDecoy {
  HWND w = nullptr;
  ForegroundDecoy() {
    w = CreateWindowExA(0, "STATIC", "decoy", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    Take();
  }
  void Take() {
    SetForegroundWindow(w);
    Pump();
  }
  static void Pump() {
    MSG m;
    for (int i = 0; i < 20; ++i) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(10);
    }
  }
  ~ForegroundDecoy() { DestroyWindow(w); }
};

TEST(CoreStartup, SecondStartOfTheSameProgramActivatesTheFirst) {
  GameFolder game(MinimalProgram());
  ASSERT_TRUE(game.ok());
  ASSERT_TRUE(CopyFileA(game.exe().c_str(), (game.dir() + "\\other.exe").c_str(), FALSE));
  LiveGame first;
  ASSERT_TRUE(first.Start(game, RunOptions().Env(kIdle)));
  ASSERT_TRUE(first.WaitForWindow(10000));
  HWND w = first.window();
  ForegroundDecoy decoy;
  ASSERT_EQ(GetForegroundWindow(), decoy.w);

  // A second program file in the same folder passes the instance mutex but
  // not the folder mutex; it finds no window of its own class to activate.
  GameResult other;
  ASSERT_TRUE(RunGameToEnd(game, RunOptions().Env(kIdle).Exe("other.exe").Timeout(10000), &other));
  EXPECT_EQ(other.exitCode, 0u);
  ForegroundDecoy::Pump();
  EXPECT_EQ(GetForegroundWindow(), decoy.w);

  // The same program file again, while the first is minimised: the first
  // is restored and brought to the front.
  ShowWindow(w, SW_MINIMIZE);
  decoy.Take();
  GameResult second;
  ASSERT_TRUE(RunGameToEnd(game, RunOptions().Env(kIdle).Timeout(10000), &second));
  EXPECT_EQ(second.exitCode, 0u);
  ForegroundDecoy::Pump();
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_FALSE(IsIconic(w));
  // Being minimised changed nothing of the client size it comes back to.
  RECT client = {};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);

  ASSERT_TRUE(first.Close(5000));
  EXPECT_EQ(first.exitCode(), 0u);
  // The first run keeps only the folder mutex once started, so both later
  // runs stopped there, in start-up, without a window of their own; only
  // the first got as far as a window.
  auto shutdowns = RecordsOfKind(game.Records(), "shutdown");
  ASSERT_EQ(shutdowns.size(), 3u);
  EXPECT_EQ(shutdowns[0].text, "frame=255 sound=255 window=0");
  EXPECT_EQ(shutdowns[1].text, "frame=255 sound=255 window=0");
  EXPECT_EQ(shutdowns[2].text, "frame=255 sound=1 window=1");
}

TEST(CoreStartup, RefusalsAndMissingLibrariesShowTheirExactBoxes) {
  const std::string png = LibraryBoxText("KZPNG.DLL", ERROR_MOD_NOT_FOUND);
  const std::string snp = LibraryBoxText("KZSNP.DLL", ERROR_MOD_NOT_FOUND);
  struct Case {
    const char* what;
    EnvList env;
    std::vector<std::string> omit;
    // Expected boxes in order: caption (null when nullptr) and text.
    std::vector<std::pair<const char*, std::string>> boxes;
    const char* shutdown;  // nullptr: the entry returned before the shutdown
    const char* zlibAs = nullptr;  // a copy of KZZLB.DLL (ordinals only) under this name
  } cases[] = {
      {"no build-size resource", {{"KZ_TEST_BUILD_SIZE", "0"}}, {}, {{nullptr, "FS"}}, nullptr},
      {"Windows 95", {{"KZ_TEST_OS_BUILD", "950"}}, {}, {{"エラー", "Windows95/NT3.5/NT4 では起動できません。"}},
       "frame=255 sound=255 window=0"},
      {"NT 4", {{"KZ_TEST_OS_BUILD", "1381"}}, {}, {{"エラー", "Windows95/NT3.5/NT4 では起動できません。"}},
       "frame=255 sound=255 window=0"},
      // Code 20 (Windows 98) is the first that starts. Every support
      // library is built and beside the program: no box at all.
      {"Windows 98, every library there", {{"KZ_TEST_OS_BUILD", "1998"}}, {}, {}, "frame=255 sound=1 window=1"},
      // Without KZPNG.DLL its box shows and start-up goes on.
      {"KZPNG.DLL removed", {}, {"KZPNG.DLL"}, {{nullptr, png}}, "frame=255 sound=1 window=1"},
      // A KZPNG.DLL without ordinal 3 (a copy of KZZLB.DLL, ordinals 1 and 2).
      {"KZPNG.DLL without ordinal 3", {}, {}, {{nullptr, "KZPNG_END が見つかりません。"}},
       "frame=255 sound=1 window=1", "KZPNG.DLL"},
      {"no KZSNP.DLL", {}, {"KZSNP.DLL"}, {{nullptr, snp}}, "frame=255 sound=255 window=0"},
      // A KZSNP.DLL without the named entries: one box per entry that has
      // one, and start-up goes on because the library itself loaded.
      {"KZSNP.DLL without its names",
       {},
       {},
       {{nullptr, "KZSnp_Compress が見つかりません。"},
        {nullptr, "KZSnp_UncompressedLength が見つかりません。"},
        {nullptr, "KZSnp_Uncompress が見つかりません。"}},
       "frame=255 sound=1 window=1",
       "KZSNP.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder game(MinimalProgram(), c.omit);
    ASSERT_TRUE(game.ok());
    if (c.zlibAs) {
      ASSERT_TRUE(CopyFileA((game.dir() + "\\KZZLB.DLL").c_str(), (game.dir() + "\\" + c.zlibAs).c_str(), FALSE));
    }
    GameResult result;
    ASSERT_TRUE(RunGameToEnd(game, RunOptions().Env(c.env).Timeout(10000), &result));
    EXPECT_EQ(result.exitCode, 0u);
    auto records = game.Records();
    auto boxes = RecordsOfKind(records, "msgbox");
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].captionNull, c.boxes[i].first == nullptr) << i;
      if (c.boxes[i].first) {
        EXPECT_EQ(boxes[i].caption, c.boxes[i].first) << i;
      }
      EXPECT_EQ(boxes[i].text, c.boxes[i].second) << i;
    }
    EXPECT_TRUE(RecordsOfKind(records, "dialog").empty());
    auto shutdowns = RecordsOfKind(records, "shutdown");
    if (c.shutdown) {
      ASSERT_EQ(shutdowns.size(), 1u);
      EXPECT_EQ(shutdowns[0].text, c.shutdown);
    } else {
      EXPECT_TRUE(shutdowns.empty());
    }
  }
}

TEST(CoreStartup, RestartStartsTheProgramAgainFromAFolderWithBlanks) {
  KzbinArgument restart;
  restart.id = 0;
  EmitInt(&restart.expr, 1);
  GameFolder game(MinimalProgram({MakeInstruction(13, 1, {restart})}), {}, "my game folder");
  ASSERT_TRUE(game.ok());
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, RunOptions().Timeout(10000), &result));
  EXPECT_EQ(result.exitCode, 0u);
  // The new process runs the same script, records its own restart and (as
  // an unattended run) starts no third one.
  std::vector<TestLogRecord> restarts;
  for (int i = 0; i < 500 && restarts.size() < 2; ++i) {
    Sleep(20);
    restarts = RecordsOfKind(game.Records(), "restart");
  }
  ASSERT_EQ(restarts.size(), 2u);
  char full[MAX_PATH];
  GetFullPathNameA(game.exe().c_str(), MAX_PATH, full, nullptr);
  std::string expected = std::string("\"") + full + "\"";
  for (char& ch : expected)
    if (ch >= 'A' && ch <= 'Z') ch = (char)(ch + 32);
  EXPECT_EQ(restarts[0].text, expected);
  EXPECT_EQ(restarts[1].text, expected);
  // Both runs went through a whole start-up and shutdown (recorded before
  // the restart).
  EXPECT_EQ(RecordsOfKind(game.Records(), "shutdown").size(), 2u);
  // Let the new process end before the folder goes.
  for (int i = 0; i < 250 && !DeleteFileA(game.exe().c_str()); ++i) Sleep(20);
}

}  // namespace
