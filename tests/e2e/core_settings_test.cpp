// The engine's start-up periphery end to end in the real quelix.exe: the
// engine-settings command (the inactive pause of the script clocks reached
// through the keep-running switch and window activation, the logical screen
// size), the DirectX release as the scripts read it, the screen-saver
// command line of a game built as a saver, and the developer link through
// the stand-in compiler.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <string>
#include <vector>

#include "core/directx_probe.h"
#include "files/pack_writer.h"
#include "e2e_live_win.h"
#include "process_win.h"
#include "screen_capture_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

std::string Check(int n, const std::string& failing, const std::string& seen) {
  return "if " + failing + "\n  goto \"FAIL_" + std::to_string(n) + "_\" + " + seen + "\nend\n";
}

std::string WaitForCommand(int id) {
  std::string label = "WAIT_CMD_" + std::to_string(id);
  return "label " + label + "\nwait 1\nif v132 != " + std::to_string(id) + "\n  goto \"" + label + "\"\nend\n";
}

// Reports are every record but the shutdown, the menu key's and a
// missing-DLL box.
const RunOptions kReportsBut = RunOptions().NotReports({"keymenu"});
std::vector<TestLogRecord> Reports(const GameFolder& game) { return SplitRecords(game.Records(), kReportsBut).reports; }

std::string ShutdownText(const GameFolder& game) {
  for (const TestLogRecord& r : game.Records())
    if (r.kind == "shutdown") return r.text;
  return "";
}

const char kSettingsHead[] = "width=320 height=240 show=1 title=\"settings\"";
const char kEngineCommand[] =
    "command 93 ENGINE (saver 0 0) (keep 0 0) (width 0 0) (height 0 0) (clock0 0 0) (clock1 0 0) (clock2 0 0) "
    "(clock3 0 0)\n";

// The script sets the keep-running switch once the test has made the
// window active (menu choice 1), takes the millisecond clock and clock 0,
// and tells the test through the logical size (the client area follows it)
// that it is ready; after the test's deactivation and activation (choice 2)
// clock 0 must have missed the inactive span exactly when keep-running is
// off.
std::string PauseScript(int keepRunning, int directX) {
  std::string s = WindowScriptHead(kSettingsHead) + kEngineCommand + "decl global v1 int[5] = 0\ndecl global v3 int = 0\n";
  s += "script 0 \"settings.kzs\"\nlabel SYSTEM_START\n";
  s += Check(1, "v3 != " + std::to_string(directX), "str(v3)");
  s += WaitForCommand(1);
  s += "cmd 93 ; 1 i : " + std::to_string(keepRunning) + "\n";
  s += "let v1000[0] = v1[0]\nlet v1000[1] = v1[1]\n";
  s += "cmd 93 ; 2 i : 400 ; 3 i : 300\n";
  s += WaitForCommand(2);
  s += "let v1000[2] = v1[0]\nlet v1000[3] = v1[1]\n";
  s += "let v1000[4] = (v1000[2] - v1000[0]) - (v1000[3] - v1000[1])\n";
  if (keepRunning)
    s += Check(2, "v1000[4] < -20 || v1000[4] > 20", "str(v1000[4])");
  else
    s += Check(2, "v1000[4] < 500", "str(v1000[4])");
  s += "exit 0\n";
  return s;
}

}  // namespace

TEST(CoreSettingsE2E, InactiveWindowHoldsTheClocksOnlyWithKeepRunningOff) {
  QX_SKIP_WHEN_EMULATED();  // judges a pause of 700 ms
  int32_t major = 0, minor = 0;
  char letter = ' ';
  DetectDirectXVersion(&major, &minor, &letter);
  EXPECT_EQ(major, 9) << "Wine's d3d9.dll carries a version resource";
  for (int keep : {0, 1}) {
    SCOPED_TRACE("keep running " + std::to_string(keep));
    LiveGame live;
    ASSERT_TRUE(live.Start(ScriptGame(PauseScript(keep, major)), kReportsBut));
    ASSERT_TRUE(live.WaitForWindow(10000));
    HWND w = live.window();
    PostMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
    PostMessageA(w, WM_COMMAND, 1, 0);
    // The logical size reaches the client area once the switch is set.
    EXPECT_TRUE(WaitForClientSize(w, 400, 300, 5000)) << "the logical size did not reach the window";
    PostMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
    Sleep(700);
    PostMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
    PostMessageA(w, WM_COMMAND, 2, 0);
    ASSERT_TRUE(live.EndsCleanly(10000));
  }
}

namespace {

// A 24-bit preview of w × h: the left half red, the right half blue, rows
// packed at w × 3 bytes.
std::vector<uint8_t> PreviewBmp(int w, int h) {
  std::vector<uint8_t> v(54 + w * 3 * h, 0);
  auto put32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
  };
  v[0] = 'B';
  v[1] = 'M';
  put32(2, (uint32_t)v.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  v[26] = 1;
  v[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &v[54 + (y * w + x) * 3];
      if (x < w / 2)
        p[2] = 0xFF;  // red (B, G, R order)
      else
        p[0] = 0xFF;
    }
  return v;
}

// The game's folder with its program made a screen saver ("saver.exe"):
// the compiled files in the pack appended after the preview.
struct SaverGame {
  KzbinProgram program;
  std::unique_ptr<GameFolder> game;
  bool ok = false;
  explicit SaverGame(const std::string& text) {
    std::string error;
    EXPECT_TRUE(AssembleText(text, &program, &error)) << error;
    game.reset(new GameFolder(program));
    if (!game->ok()) return;
    std::vector<PackWriterEntry> entries = TakeKzbinIntoPack(*game, program);
    std::vector<uint8_t> pack, exe, saver;
    EXPECT_TRUE(BuildPackImage(entries, PackWriterOptions(), &pack, &error)) << error;
    EXPECT_TRUE(ReadHostFile(game->exe(), &exe));
    EXPECT_TRUE(BuildScreenSaverProgram(exe, pack, PreviewBmp(40, 20), &saver, &error)) << error;
    ok = WriteHostFile(game->dir() + "\\saver.exe", saver);
  }
};

// Pumps this thread's messages while waiting: the preview's window is a
// child of a window of this thread, whose messages its creation waits for.
template <typename F>
bool PumpUntil(F done, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 10) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

std::string IdleGame(int frame = 0) {
  return "config width=320 height=240 show=1 title=\"saver\" frame=" + std::to_string(frame) +
         "\nvars 1100\n"
         "command 13 EXIT (restart 0 0)\ncommand 42 GOTO (label 1 0)\ncommand 44 IF\ncommand 48 END\n"
         "command 104 WAIT (frames 0 0) (ms 0 27)\ndecl global v132 int = 0\n"
         "script 0 \"saver.kzs\"\nlabel SYSTEM_START\n"
         "label IDLE\nwait 1\nif v132 != 1\n  goto \"IDLE\"\nend\nexit 0\n";
}

}  // namespace

// The configuration request (and a start without arguments) shows the
// version box; the switch a (after a dash, in capitals) ends at once; none
// of them starts the game.
TEST(CoreSettingsE2E, ScreenSaverCommandLinesThatEndAtOnce) {
  SaverGame saver(IdleGame());
  ASSERT_TRUE(saver.ok);
  struct Case {
    const char* args;
    bool box;
  } cases[] = {{"/c", true}, {"", true}, {"-C:1234", true}, {"-A 77", false}, {"/a 0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    DeleteFileA(saver.game->log().c_str());
    GameResult run;
    ASSERT_TRUE(RunGameToEnd(*saver.game, RunOptions().Exe("saver.exe").Args(c.args), &run));
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<TestLogRecord>& records = run.records.all;
    if (c.box) {
      ASSERT_EQ(records.size(), 1u) << DescribeRecords(records);
      EXPECT_EQ(records[0].kind, "msgbox");
      EXPECT_EQ(records[0].caption, "情報");
      EXPECT_EQ(records[0].text, "スクリーンセーバー\n\nVersion 1.00");
    } else {
      EXPECT_TRUE(records.empty()) << DescribeRecords(records);
    }
  }
}

// The preview switch makes its window a child of the window given by its
// decimal handle, over the whole of it, paints it whenever asked, and ends
// when that child goes. (Wine does not show a child window of another
// process on the screen, so the picture itself is judged by the preview's
// in-process test, tests/app/screen_saver_preview_wintest.cpp; the
// screenshot is kept with the test results.)
TEST(CoreSettingsE2E, ScreenSaverPreviewLivesInTheGivenWindow) {
  SaverGame saver(IdleGame());
  ASSERT_TRUE(saver.ok);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "QxPreviewHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, "QxPreviewHost", "preview host", WS_POPUP | WS_VISIBLE, 50, 50, 160, 120, nullptr,
                              nullptr, wc.hInstance, nullptr);
  ASSERT_NE(host, nullptr);
  LiveGame live;
  ASSERT_TRUE(live.Start(*saver.game, RunOptions().Exe("saver.exe").Args("/p " + std::to_string((long long)(intptr_t)host))));
  HWND child = nullptr;
  // Found as soon as it exists; shown once its creation is complete.
  ASSERT_TRUE(PumpUntil(
      [&] {
        child = FindWindowExA(host, nullptr, "QUELIXScreenSaver", nullptr);
        return child && IsWindowVisible(child);
      },
      10000));
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  EXPECT_EQ(owner, live.pid());
  EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
  RECT cr, wr, hr;
  ASSERT_TRUE(GetClientRect(child, &cr));
  EXPECT_EQ(cr.right, 160);
  EXPECT_EQ(cr.bottom, 120);
  ASSERT_TRUE(GetWindowRect(child, &wr) && GetWindowRect(host, &hr));
  EXPECT_EQ(wr.left, hr.left);
  EXPECT_EQ(wr.top, hr.top);
  // Every paint request is answered: the update region empties again.
  for (int i = 0; i < 3; ++i) {
    InvalidateRect(child, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return !GetUpdateRect(child, nullptr, FALSE); }, 5000)) << "paint " << i;
  }
  SaveBmp(CaptureClient(child), BinaryDir() + "/test-results/screen_saver_preview.bmp");
  PostMessageA(child, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return live.WaitForEnd(0); }, 10000)) << "the preview did not end with its window";
  EXPECT_EQ(live.exitCode(), 0u);
  EXPECT_FALSE(IsWindow(child));
  DestroyWindow(host);
  EXPECT_TRUE(saver.game->Records().empty()) << DescribeRecords(saver.game->Records());
}

// Any other switch runs the game as the saver: window 0 at the desktop's
// size (a frameless window shows it whole), topmost when it has a frame.
TEST(CoreSettingsE2E, ScreenSaverRunsTheGameTopmostAtTheDesktopSize) {
  for (int frame : {0, 1}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    SaverGame saver(IdleGame(frame));
    ASSERT_TRUE(saver.ok);
    LiveGame live;
    ASSERT_TRUE(live.Start(*saver.game, RunOptions(kReportsBut).Exe("saver.exe").Args("/s")));
    ASSERT_TRUE(live.WaitForWindow(10000));
    HWND w = live.window();
    if (frame) {
      EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    } else {
      EXPECT_TRUE(WaitForClientSize(w, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 5000))
          << ClientSizeOf(w).cx << "x" << ClientSizeOf(w).cy;
    }
    PostMessageA(w, WM_COMMAND, 1, 0);
    ASSERT_TRUE(live.EndsCleanly(10000));
  }
}

namespace {

// A game folder whose only scripts are the sources given (no kzbin folder,
// no pack): developer mode.
struct SourceGame {
  GameFolder game;
  explicit SourceGame(const std::string& source) : game(MinimalProgram()) {
    if (!game.ok()) return;
    TakeKzbinIntoPack(game, MinimalProgram());
    EXPECT_TRUE(WriteFileBytes(game.dir() + "\\main.qxa", source));
  }
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

}  // namespace

// Sources and no compiled files: the stand-in compiler compiles them, the
// engine runs them from the memory list with the compiler's working folder.
TEST(CoreSettingsE2E, DeveloperModeRunsTheCompiledSources) {
  SourceGame src("");
  ASSERT_TRUE(src.game.ok());
  std::string folder = Lower(src.game.dir()) + "\\";
  std::string text = WindowScriptHead("width=320 height=240 show=1 title=\"dev\"") +
                     "decl global v104 string = \"\"\nscript 0 \"main.kzs\"\nlabel SYSTEM_START\n" +
                     Check(1, "v104 != " + QxQuote(folder), "v104") + "exit 0\n";
  ASSERT_TRUE(WriteFileBytes(src.game.dir() + "\\main.qxa", text));
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(src.game, RunOptions(), &result));
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(Reports(src.game).empty()) << DescribeRecords(Reports(src.game));
  EXPECT_NE(ShutdownText(src.game).find("window=1"), std::string::npos) << ShutdownText(src.game);
  EXPECT_EQ(GetFileAttributesA((src.game.dir() + "\\kzbin").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A source with an error: the compiler shows its message, reports failure,
// and no game starts.
TEST(CoreSettingsE2E, DeveloperModeSourceErrorStartsNoGame) {
  SourceGame src("config width=320 height=240\nvars 1100\nscript 0 \"main.kzs\"\nlabel SYSTEM_START\nlet v1 = (\n");
  ASSERT_TRUE(src.game.ok());
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(src.game, RunOptions(), &result));
  EXPECT_EQ(result.exitCode, 0u);
  std::vector<TestLogRecord> reports = Reports(src.game);
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].kind, "msgbox");
  EXPECT_EQ(reports[0].caption, "ZEVad");
  EXPECT_NE(reports[0].text.find("main.qxa"), std::string::npos) << reports[0].text;
  EXPECT_NE(reports[0].text.find("line 5"), std::string::npos) << reports[0].text;
  EXPECT_NE(ShutdownText(src.game).find("window=0"), std::string::npos) << ShutdownText(src.game);
}

// A compiler that is missing, or that ends without reporting, aborts the
// start-up without a word of the engine's own.
TEST(CoreSettingsE2E, DeveloperModeWithoutACompilerResultStartsNoGame) {
  for (const char* stand : {"", "qxpack.exe"}) {
    SCOPED_TRACE(*stand ? stand : "missing");
    GameFolder game(MinimalProgram());
    ASSERT_TRUE(game.ok());
    std::string compiler = game.dir() + "\\system\\ZEVad\\ZEVad.exe";
    ASSERT_TRUE(DeleteFileA(compiler.c_str()));
    if (*stand) { ASSERT_TRUE(CopyFileA((BuildBinDir() + "\\" + stand).c_str(), compiler.c_str(), FALSE)); }
    GameResult result;
    ASSERT_TRUE(RunGameToEnd(game, RunOptions(), &result));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Reports(game).empty()) << DescribeRecords(Reports(game));
    EXPECT_NE(ShutdownText(game).find("window=0"), std::string::npos) << ShutdownText(game);
  }
}

namespace {

// The stand-in compiler the run started (its parent is the engine), or 0.
DWORD CompilerOf(DWORD enginePid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 e = {};
  e.dwSize = sizeof e;
  DWORD found = 0;
  for (BOOL more = Process32First(snap, &e); more && !found; more = Process32Next(snap, &e))
    if (e.th32ParentProcessID == enginePid && lstrcmpiA(e.szExeFile, "ZEVad.exe") == 0) found = e.th32ProcessID;
  CloseHandle(snap);
  return found;
}

// Ends a compiler left running when a check fails halfway.
struct CompilerReaper {
  DWORD pid = 0;
  ~CompilerReaper() { Kill(); }
  bool Kill() {
    HANDLE h = pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : nullptr;
    pid = 0;
    if (!h) return false;
    bool done = TerminateProcess(h, 1) && WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return done;
  }
};

struct BrokenCompilerCase {
  const char* mode;  // KZ_TEST_ZEVAD
  bool starts;       // the game runs after all
  bool linkFailure;  // the engine's box for a link it cannot hold
};

}  // namespace

// A compiler that ends with exit code 259 (the value of STILL_ACTIVE),
// before reporting or after handing its files over, or that crashes: the
// engine sees the process end by its handle and goes on. A size word
// beyond what the link holds is refused with the link-failure box, without
// the engine committing that much memory.
TEST(CoreSettingsE2E, DeveloperModeSurvivesABrokenCompiler) {
  const BrokenCompilerCase cases[] = {
      {"exit259", false, false},
      {"crash", false, false},
      {"late259", true, false},
      {"size=268435457", false, true},
      {"size=4294967295", false, true},
  };
  for (const BrokenCompilerCase& c : cases) {
    SCOPED_TRACE(c.mode);
    LiveGame live;
    ASSERT_TRUE(live.Start(std::make_unique<GameFolder>(MinimalProgram()),
                           RunOptions(kReportsBut).Env({{"KZ_TEST_ZEVAD", c.mode}})));
    const GameFolder& game = live.game();
    CompilerReaper reaper;
    bool ended = live.WaitForEnd(20000);
    if (!ended) reaper.pid = CompilerOf(live.pid());
    ASSERT_TRUE(ended) << "start-up still waits on the compiler";
    EXPECT_EQ(live.exitCode(), 0u);
    std::vector<TestLogRecord> reports = live.Records().reports;
    if (c.linkFailure) {
      ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
      EXPECT_EQ(reports[0].kind, "msgbox");
      EXPECT_EQ(reports[0].text, "QUELIXコンパイラとデータ通信が出来ませんでした。");
    } else {
      EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
    }
    EXPECT_NE(ShutdownText(game).find(c.starts ? "window=1" : "window=0"), std::string::npos) << ShutdownText(game);
  }
}

// A compiler that never reports keeps start-up waiting (the author may be
// compiling a large game); once it is ended, start-up ends without a word.
TEST(CoreSettingsE2E, DeveloperModeWaitsForAHangingCompiler) {
  LiveGame live;
  ASSERT_TRUE(live.Start(std::make_unique<GameFolder>(MinimalProgram()),
                         RunOptions(kReportsBut).Env({{"KZ_TEST_ZEVAD", "hang"}})));
  const GameFolder& game = live.game();
  CompilerReaper reaper;
  DWORD start = GetTickCount();
  while (!(reaper.pid = CompilerOf(live.pid())) && GetTickCount() - start < HangGuardMs(10000)) Sleep(50);
  ASSERT_NE(reaper.pid, 0u) << "the compiler did not start";
  EXPECT_FALSE(live.WaitForEnd(2000)) << "start-up ended while the compiler still ran";
  ASSERT_TRUE(reaper.Kill());
  ASSERT_TRUE(live.EndsCleanly(10000));
  EXPECT_NE(ShutdownText(game).find("window=0"), std::string::npos) << ShutdownText(game);
}
