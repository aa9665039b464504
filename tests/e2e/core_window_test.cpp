// The real main window driven from outside the program: the test posts and
// sends messages to quelix.exe under Wine while a script reads the system
// variables, and compares both with what it can know by itself (the command
// line it passed, the settings files it wrote, the desktop, the folders of
// the prefix, the files it dropped, the sizes it asked for).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/os_code.h"
#include "e2e_live_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

std::string Check(int n, const std::string& failing, const std::string& seen) {
  return "if " + failing + "\n  goto \"FAIL_" + std::to_string(n) + "_\" + " + seen + "\nend\n";
}

std::string Num(int64_t v) { return std::to_string(v); }

bool WriteSettingsWord(const std::string& path, int word, uint32_t value) {
  std::string bytes(128, '\0');
  std::memcpy(&bytes[word * 4], &value, 4);
  return WriteFileBytes(path, bytes);
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
  return path;
}

// Reports are every record but the shutdown, the menu key's and a
// missing-DLL box.
const RunOptions kReportsBut = RunOptions().NotReports({"keymenu"});

// The script's side: first every value the run can know from the start,
// then it waits for each thing the test does to the window in turn, and
// when the test presses the close button (window state 0: the scripts
// decide) it reads a dropped file past the list, whose 107010 ends the run.
std::string WindowScript(const std::string& drop0, const std::string& drop1) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  MEMORYSTATUS ms = {};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  OSVERSIONINFOA vi = {};
  vi.dwOSVersionInfoSize = sizeof vi;
  GetVersionExA(&vi);
  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  std::string appData = SpecialFolder(26), personal = SpecialFolder(5);

  std::string s = "script 0 \"window.kzs\"\nlabel SYSTEM_START\n";
  s += Check(1, "v13 != 2", "str(v13)");
  s += Check(2, "v12[1] != \"alpha\"", "v12[1]");
  s += Check(3, "v12[2] != \"b c\"", "v12[2]");
  s += Check(4, "v12[3] != \"\"", "v12[3]");
  s += Check(5, "v2 != " + Num(OsCodeForBuild(vi.dwBuildNumber)), "str(v2)");
  s += Check(6, "v5 != " + Num(ms.dwTotalPhys), "str(v5)");
  // The memory load as the system answers it, which this process read a
  // moment before (an emulated system's answer need not be a percentage);
  // other processes move it a little meanwhile.
  const int64_t load = ms.dwMemoryLoad, slack = load / 100 + 10;
  s += Check(7, "v6 < " + Num(load - slack) + " || v6 > " + Num(load + slack) + " || v7 <= 0 || v7 > v5",
             "str(v6) + \"_\" + str(v7)");
  s += Check(8, "v9 != 0", "str(v9)");
  s += Check(9, "v112 != 1 || v121 != 1", "str(v112) + \"_\" + str(v121)");
  s += Check(10, "v105 != " + QxQuote(appData + "\\BRISKA_SaveData\\dawnreel\\save\\"), "v105");
  s += Check(11, "v106 != " + QxQuote(appData), "v106");
  s += Check(12, "v107 != " + QxQuote(personal), "v107");
  s += Check(13, "v114 != " + Num(depth), "str(v114)");
  s += Check(14,
             "v115 != " + Num(GetSystemMetrics(SM_CXSCREEN)) + " || v116 != " + Num(GetSystemMetrics(SM_CYSCREEN)),
             "str(v115) + \"x\" + str(v116)");
  // Today, now and at the start (a run across midnight is not expected).
  s += Check(15, "v0[0] != " + Num(now.wYear) + " || v0[1] != " + Num(now.wMonth) + " || v0[2] != " + Num(now.wDay),
             "str(v0[0]) + \"-\" + str(v0[1]) + \"-\" + str(v0[2])");
  s += Check(16, "v0[8] != v0[0] || v0[9] != v0[1] || v0[10] != v0[2] || v0[11] != v0[3]",
             "str(v0[8]) + \"-\" + str(v0[9]) + \"-\" + str(v0[10])");
  s += Check(17, "v0[3] != " + Num(now.wDayOfWeek) + " || v0[7] < 0 || v0[7] > 999 || v0[15] < 0 || v0[15] > 999",
             "str(v0[3]) + \"_\" + str(v0[7]) + \"_\" + str(v0[15])");
  s += Check(18,
             "((v0[12] * 60 + v0[13]) * 60 + v0[14]) * 1000 + v0[15] > ((v0[4] * 60 + v0[5]) * 60 + v0[6]) * 1000 + "
             "v0[7]",
             "str(v0[12]) + \"_\" + str(v0[4])");
  s += Check(19, "v543[1] != 420 || v546[2] != 459 || v547[33] != 425", "str(v543[1])");
  s += Check(20, "v15 != 0 || v117 != 0 || v119 != 0 || v132 != 0", "str(v15)");
  // Argument check 27: the client height now (the configured 240).
  s += "wait 0, 239\n";
  // Files dropped on the window.
  s += "label WAIT_DROP\nwait 1\nif v15 == 0\n  goto \"WAIT_DROP\"\nend\n";
  s += Check(21, "v15 != 2", "str(v15)");
  s += Check(22, "v14[0] != " + QxQuote(drop0), "v14[0]");
  s += Check(23, "v14[1] != " + QxQuote(drop1 + "\\"), "v14[1]");
  s += "let v15 = 1\n";
  s += Check(24, "v15 != 1 || v14[0] != " + QxQuote(drop0), "str(v15)");
  // The size-reset item of the system menu.
  s += "label WAIT_MENU\nwait 1\nif v132 != 30001\n  goto \"WAIT_MENU\"\nend\n";
  s += "let v132 = 0\n";
  s += Check(25, "v132 != 0", "str(v132)");
  // Maximised (the event names window 0 as 1).
  s += "label WAIT_MAX\nwait 1\nif v117 == 0\n  goto \"WAIT_MAX\"\nend\n";
  s += Check(26, "v117 != 1", "str(v117)");
  s += "let v117 = 0\n";
  // The close button: the last thing the test does.
  s += "label WAIT_CLOSE\nwait 1\nif v119 == 0\n  goto \"WAIT_CLOSE\"\nend\n";
  // Argument check 27 again: the test left the client 300 high.
  s += "wait 0, 299\n";
  s += "let v1001 = s: v14[1]\n";
  s += "goto \"FAIL_99\"\n";
  return s;
}

struct SizingCase {
  int edge;
  RECT drag;  // added to the window rectangle
  RECT want;  // added to the window rectangle after the handler
};

TEST(CoreWindowE2E, ScriptsSeeWhatIsDoneToTheWindow) {
  KzbinProgram program;
  std::string error;
  // The program's own folder decides the dropped names: make it first with
  // a placeholder script, then assemble the real one and write it again.
  GameFolder game(MinimalProgram());
  ASSERT_TRUE(game.ok());
  std::string drop0 = game.dir() + "\\drop one.txt", drop1 = game.dir() + "\\drop folder";
  ASSERT_TRUE(WriteFileBytes(drop0, "x"));
  ASSERT_TRUE(CreateDirectoryA(drop1.c_str(), nullptr));
  std::string text = WindowScriptHead("width=320 height=240 show=1 title=\"window test\"") + WindowScript(drop0, drop1);
  ASSERT_TRUE(AssembleText(text, &program, &error)) << error;
  for (auto& [name, bytes] : WriteKzbin(program))
    ASSERT_TRUE(WriteFileBytes(game.dir() + "\\" + name, std::string(bytes.begin(), bytes.end())));
  ASSERT_TRUE(WriteSettingsWord(game.dir() + "\\kzsfs.dat", 21, 1));
  ASSERT_TRUE(WriteSettingsWord(game.dir() + "\\kzcfg.dat", 10, 1));

  UnmanagedWindows unmanaged;
  LiveGame run;
  ASSERT_TRUE(run.Start(game, RunOptions(kReportsBut).Env({{"KZ_TEST_WINDOW_STATE", "0"}}).Args("alpha \"b c\"")));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  ASSERT_TRUE(WaitForClientSize(w, 320, 240, 3000));
  SIZE frame = FrameSizeOf(w);
  RECT wr;
  ASSERT_TRUE(GetWindowRect(w, &wr));

  // Dragging an edge or a corner keeps 4:3 (client 320 x 240 to start).
  const SizingCase cases[] = {
      {WMSZ_RIGHT, {0, 0, 100, 0}, {0, 0, 100, 75}},        // 420 wide: 315 high
      {WMSZ_BOTTOM, {0, 0, 0, 60}, {0, 0, 80, 60}},         // 300 high: 400 wide
      {WMSZ_TOPLEFT, {-40, 0, 0, 0}, {-40, -30, 0, 0}},     // 360 wide: 270 high, upwards
      {WMSZ_BOTTOMRIGHT, {0, 0, 80, 0}, {0, 0, 80, 60}},    // the height follows the width
      {WMSZ_TOPRIGHT, {0, -60, 0, 0}, {0, -60, 80, 0}},     // the width follows the height
  };
  for (const SizingCase& c : cases) {
    RECT r = {wr.left + c.drag.left, wr.top + c.drag.top, wr.right + c.drag.right, wr.bottom + c.drag.bottom};
    SendMessageA(w, WM_SIZING, c.edge, (LPARAM)&r);
    EXPECT_EQ(r.left, wr.left + c.want.left) << "edge " << c.edge;
    EXPECT_EQ(r.top, wr.top + c.want.top) << "edge " << c.edge;
    EXPECT_EQ(r.right, wr.right + c.want.right) << "edge " << c.edge;
    EXPECT_EQ(r.bottom, wr.bottom + c.want.bottom) << "edge " << c.edge;
  }

  // Tracking sizes: a quarter of the smaller side at least, the desktop's
  // largest 4:3 area at most.
  MINMAXINFO mm = {};
  SendMessageA(w, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
  int deskW = GetSystemMetrics(SM_CXSCREEN), deskH = GetSystemMetrics(SM_CYSCREEN);
  double aspect = 320.0 / 240.0;
  int maxH = (int)(deskW / aspect);
  if (maxH > deskH) maxH = deskH;
  EXPECT_EQ(mm.ptMinTrackSize.x, 80 + frame.cx);
  EXPECT_EQ(mm.ptMinTrackSize.y, 60 + frame.cy);
  EXPECT_EQ(mm.ptMaxTrackSize.x, (LONG)(maxH * aspect + frame.cx));
  EXPECT_EQ(mm.ptMaxTrackSize.y, maxH + frame.cy);

  // A resize from outside to 500 x 300 is brought back to 4:3.
  SetWindowPos(w, nullptr, 0, 0, 500 + frame.cx, 300 + frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(WaitForClientSize(w, 400, 300, 3000))
      << ClientSizeOf(w).cx << " x " << ClientSizeOf(w).cy;

  // Dropped files: a file and a folder.
  ASSERT_TRUE(DropFilesOn(w, run.pid(), {drop0, drop1}));
  // The size-reset item of the system menu.
  PostMessageA(w, WM_SYSCOMMAND, 30001, 0);

  // Maximise, then restore to the size it had.
  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  DWORD t0 = GetTickCount();
  while (!IsZoomed(w) && GetTickCount() - t0 < 3000) Sleep(20);
  EXPECT_TRUE(IsZoomed(w));
  while (ClientSizeOf(w).cx <= 400 && GetTickCount() - t0 < 3000) Sleep(20);
  SIZE maxed = ClientSizeOf(w);
  EXPECT_GT(maxed.cx, 400);
  EXPECT_GT(maxed.cy, 300);
  PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  t0 = GetTickCount();
  while (IsZoomed(w) && GetTickCount() - t0 < 3000) Sleep(20);
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_TRUE(WaitForClientSize(w, 400, 300, 3000)) << ClientSizeOf(w).cx << " x " << ClientSizeOf(w).cy;

  // F10 and Alt alone never ask for the keyboard menu; a system character
  // (Alt and a letter) still does, so the keys do reach the window here.
  PostMessageA(w, WM_SYSKEYDOWN, VK_F10, 0x00440001);
  PostMessageA(w, WM_SYSKEYUP, VK_F10, 0xC0440001);
  PostMessageA(w, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
  PostMessageA(w, WM_SYSKEYUP, VK_MENU, 0xC0380001);
  Sleep(300);
  EXPECT_TRUE(run.Records().Of("keymenu").empty()) << "F10 or Alt asked for the menu";
  PostMessageA(w, WM_SYSCHAR, 'x', 0x202D0001);
  run.WaitForRecord("keymenu", 3000);
  EXPECT_EQ(run.Records().Of("keymenu").size(), 1u) << "Alt+x did not reach the menu";

  // The close button ends the script's waiting.
  ASSERT_TRUE(run.CloseButton(10000)) << DescribeRecords(run.Records().reports);
  EXPECT_EQ(run.exitCode(), 0u);
  auto reports = run.Records().reports;
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].code, 107010) << DescribeRecords(reports);
}

}  // namespace
