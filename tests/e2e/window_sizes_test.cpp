// Window 0's picture and rectangle through maximise, full screen and
// changes of the logical size by the engine-settings command, and a sub
// window's whole life (state 3: it closes by itself without ending the
// program) made again and again: the real quelix.exe is driven from
// outside and judged by what the system says (GetWindowRect,
// GetClientRect, the process's committed memory) and by the picture on the
// screen, whose white area must sit where fitting the logical screen into
// the client area puts it; with a menu bar, window 0's bar through a
// full-screen round trip from a maximised window, by what the system shows
// of it (GetMenu, the frame around the client area, the menu a click on the
// bar opens).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "screen_capture_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

// The bounding box of the bright pixels of a capture (right, bottom
// exclusive); empty when there are none.
RECT WhiteBox(const Capture& c) {
  RECT r = {c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      uint32_t p = c.rgb[(size_t)y * c.width + x];
      if (((p >> 16) & 0xFF) >= 0x80 && ((p >> 8) & 0xFF) >= 0x80 && (p & 0xFF) >= 0x80) {
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
    }
  return r;
}

// Where a logical screen lw x lh lands fitted (aspect kept) and centred in
// the window's client area.
RECT FittedPicture(HWND w, int lw, int lh) {
  RECT c = {};
  GetClientRect(w, &c);
  int cw = c.right, ch = c.bottom, pw, ph;
  if (ch <= (double)lh * cw / lw) {
    pw = lw * ch / lh;
    ph = ch;
  } else {
    pw = cw;
    ph = lh * cw / lw;
  }
  return RECT{(cw - pw) / 2, (ch - ph) / 2, (cw - pw) / 2 + pw, (ch - ph) / 2 + ph};
}

bool Near(const RECT& a, const RECT& b) {
  return std::abs(a.left - b.left) <= 2 && std::abs(a.top - b.top) <= 2 && std::abs(a.right - b.right) <= 2 &&
         std::abs(a.bottom - b.bottom) <= 2;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The white picture fills the logical screen: on the screen it must cover
// the fitted rectangle and nothing else, without the scene changing.
void ExpectFittedPicture(HWND w, int lw, int lh, const std::string& name) {
  SCOPED_TRACE(name);
  SetForegroundWindow(w);
  RECT want = {}, got = {};
  Capture shot;
  bool ok = WaitUntil(
      [&] {
        want = FittedPicture(w, lw, lh);
        shot = CaptureClient(w);
        got = WhiteBox(shot);
        return Near(got, want);
      },
      6000);
  SaveBmp(shot, BinaryDir() + "\\test-results\\window-sizes-" + name + ".bmp");
  EXPECT_TRUE(ok) << "picture at " << Describe(got) << ", fitted is " << Describe(want) << " in a client of "
                  << shot.width << "x" << shot.height;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// The test's menu choice n, carried out once window 0 says "done <n>".
bool Act(HWND w, int n) {
  PostMessageA(w, WM_COMMAND, n, 0);
  return WaitUntil([&] { return WindowText(w) == "done " + std::to_string(n); }, HangGuardMs(8000));
}

// The close ends the program, and it reported nothing on the way (the
// shutdown's and the layers' records, the system keys and a missing DLL's
// box aside).
const RunOptions kSizesRun = RunOptions().NotReports({"layer", "keymenu"});

void ExpectClosesWithoutReports(HWND w, LiveGame& run) {
  PostMessageA(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForEnd(HangGuardMs(15000)));
  std::vector<TestLogRecord> reports = run.Records().reports;
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
}

// The script shows a white picture over the whole 320 x 120 logical screen
// and carries out the test's menu choices: 1 full screen, 2 windowed, 3 a
// logical size of 320 x 80, 4 of 320 x 160, 5 full screen, 6 320 x 240,
// 7 windowed, each answered by the title "done <n>". It holds until the
// test closes the window. With a menu bar, window 0 gets File (Open, a
// separator, a greyed Quit) and a checked Help first, and says "bar" once
// the bar is on.
std::string SizesScript(bool menuBar = false) {
  std::string s = WindowScriptHead("width=320 height=120 show=1 frame=1 title=\"sizes\"");
  s += "command 93 ENGINE (saver 0 0) (keep 0 0) (width 0 0) (height 0 0) (clock0 0 0) (clock1 0 0) (clock2 0 0) "
       "(clock3 0 0)\n";
  s += "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
       "(frame 0 0)\n";
  if (menuBar)
    s += "command 62 MENUSET (path 1 0) (text 1 0) (z 0 0) (visible 0 0) (enabled 0 0) (checked 0 0) (id 0 0)\n";
  s += "script 0 \"sizes.kzs\"\nlabel SYSTEM_START\n";
  s += "layer name=\"black\", file=\"cg/none.bmp\", z=1, width=320, height=240, visible=0\n";
  s += "cg layer=\"black\", layer1=\"pic\", negative=1, p=0\n";
  s += "layer name=\"pic\", visible=1, z=2\n";
  if (menuBar)
    s += "cmd 62 ; 0 s : \"bar/\" ; 1 s : \"bar\" ; 2 i : 1\n"
         "cmd 62 ; 0 s : \"bar/file/\" ; 1 s : \"File\" ; 2 i : 1\n"
         "cmd 62 ; 0 s : \"bar/file/open\" ; 1 s : \"Open\" ; 2 i : 1 ; 6 i : 101\n"
         "cmd 62 ; 0 s : \"bar/file/line\" ; 1 s : \"\" ; 2 i : 2\n"
         "cmd 62 ; 0 s : \"bar/file/quit\" ; 1 s : \"Quit\" ; 2 i : 3 ; 4 i : 0 ; 6 i : 102\n"
         "cmd 62 ; 0 s : \"bar/help\" ; 1 s : \"Help\" ; 2 i : 2 ; 5 i : 1 ; 6 i : 200\n"
         "cmd 105 ; 0 i : 0 ; 22 s : \"bar/\"\nwait 2\ncmd 105 ; 0 i : 0 ; 1 s : \"bar\"\n";
  s += "label LOOP\nwait 1\n";
  const char* actions[] = {
      "cmd 105 ; 0 i : 0 ; 13 i : 1", "cmd 105 ; 0 i : 0 ; 13 i : 0", "cmd 93 ; 2 i : 320 ; 3 i : 80",
      "cmd 93 ; 2 i : 320 ; 3 i : 160", "cmd 105 ; 0 i : 0 ; 13 i : 1", "cmd 93 ; 2 i : 320 ; 3 i : 240",
      "cmd 105 ; 0 i : 0 ; 13 i : 0"};
  for (int k = 0; k < 7; ++k)
    s += "if v132 == " + std::to_string(k + 1) + "\n  let v132 = 0\n  " + actions[k] +
         "\n  cmd 105 ; 0 i : 0 ; 1 s : \"done " + std::to_string(k + 1) + "\"\nend\n";
  s += "goto \"LOOP\"\n";
  return s;
}

TEST(WindowSizesE2E, MaximisedFullScreenAndResizedPicturesKeepTheAspect) {
  UnmanagedWindows unmanaged;
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(SizesScript()), kSizesRun));
  ASSERT_TRUE(run.WaitForWindow(10000));
  const GameFolder& game = run.game();
  HWND w = run.window();
  ASSERT_TRUE(WaitForClientSize(w, 320, 120, 5000));
  RECT windowed;
  ASSERT_TRUE(GetWindowRect(w, &windowed));
  const LONG windowedStyle = GetWindowLongA(w, GWL_STYLE);
  ASSERT_TRUE(windowedStyle & WS_CAPTION);
  auto isWindowed = [&] { return GetWindowLongA(w, GWL_STYLE) == windowedStyle; };
  ExpectFittedPicture(w, 320, 120, "windowed");
  auto act = [&](int n) { return Act(w, n); };

  // Maximised: the picture keeps 320:120 inside the larger client area;
  // the restore gives back the very rectangle.
  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(w) && ClientSizeOf(w).cx > 320; }, 5000));
  ExpectFittedPicture(w, 320, 120, "maximised");
  PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT now = {};
  EXPECT_TRUE(WaitUntil(
      [&] {
        GetWindowRect(w, &now);
        return isWindowed() && SameRect(now, windowed);
      },
      5000))
      << "restored to " << Describe(now) << " from " << Describe(windowed);

  // Maximised, full screen, windowed: the window is restored to where it
  // was before the maximise.
  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(w) != 0; }, 5000));
  ASSERT_TRUE(act(1));
  ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongA(w, GWL_STYLE) & WS_POPUP) != 0; }, 5000));
  Sleep(300);
  ASSERT_TRUE(act(2));
  EXPECT_TRUE(WaitUntil(
      [&] {
        GetWindowRect(w, &now);
        return isWindowed() && SameRect(now, windowed);
      },
      6000))
      << "back at " << Describe(now) << " from " << Describe(windowed) << ", style " << std::hex
      << GetWindowLongA(w, GWL_STYLE) << std::dec << DescribeRecords(game.Records());
  ASSERT_TRUE(WaitUntil(isWindowed, 3000));

  // The logical size changed windowed: the client area follows it.
  ASSERT_TRUE(act(3));
  EXPECT_TRUE(WaitForClientSize(w, 320, 80, 5000));
  ExpectFittedPicture(w, 320, 80, "resized-windowed");

  // Maximised, then the logical size changed: fitted anew at once.
  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(w) && ClientSizeOf(w).cx > 320; }, 5000));
  ExpectFittedPicture(w, 320, 80, "maximised-320x80");
  ASSERT_TRUE(act(4));
  ExpectFittedPicture(w, 320, 160, "resized-maximised");

  // Full screen (the default scaling mode fits), then the logical size
  // changed there.
  ASSERT_TRUE(act(5));
  ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongA(w, GWL_STYLE) & WS_POPUP) != 0; }, 5000));
  ASSERT_TRUE(WaitUntil([&] { return ClientSizeOf(w).cx == GetSystemMetrics(SM_CXSCREEN); }, 5000));
  ExpectFittedPicture(w, 320, 160, "full-screen-320x160");
  ASSERT_TRUE(act(6));
  ExpectFittedPicture(w, 320, 240, "resized-full-screen");
  ASSERT_TRUE(act(7));
  EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) != 0; }, 5000));

  ExpectClosesWithoutReports(w, run);
}

// Window 0's menu bar as the system shows it. Another process's menus
// cannot be read under Wine (IsMenu and GetMenuItemCount fail on them), so
// the bar is judged by its effects: the window has one, it sits between
// the caption and a client area of the expected size, and a click on its
// first item opens that item's menu, closed again by a click on Open.
void ExpectLiveBar(HWND w, DWORD pid, SIZE client, const char* when) {
  SCOPED_TRACE(when);
  ASSERT_NE(GetMenu(w), nullptr) << "window 0 has no menu bar";
  SIZE now = ClientSizeOf(w);
  EXPECT_EQ(now.cx, client.cx);
  EXPECT_EQ(now.cy, client.cy);
  RECT outer, frame = {0, 0, now.cx, now.cy};
  GetWindowRect(w, &outer);
  AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(w, GWL_STYLE), TRUE, (DWORD)GetWindowLongA(w, GWL_EXSTYLE));
  EXPECT_EQ(frame.bottom - frame.top, outer.bottom - outer.top) << "no bar between the caption and the client area";
  SetForegroundWindow(w);
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  ClickAt(POINT{origin.x + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2});
  HWND file = WaitForWindowOf(pid, "#32768", false, HangGuardMs(5000));
  ASSERT_NE(file, nullptr) << "the bar's File menu did not open";
  RECT fr;
  GetWindowRect(file, &fr);
  ClickAt(POINT{fr.left + 20, fr.top + 10});
  EXPECT_TRUE(WaitGone(file, HangGuardMs(5000)));
}

// Window 0 with a menu bar, maximised, then full screen (the bar leaves the
// window), then windowed: the window's own bar is back, and the window has
// the rectangle, style and client area it had before the maximise; a
// maximise and restore afterwards still give back the very rectangle.
TEST(WindowSizesE2E, MenuBarComesBackAfterFullScreenFromMaximised) {
  UnmanagedWindows unmanaged;
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(SizesScript(true)), kSizesRun));
  ASSERT_TRUE(run.WaitForWindow(HangGuardMs(10000)));
  const GameFolder& game = run.game();
  HWND w = run.window();
  ASSERT_TRUE(WaitUntil([&] { return WindowText(w) == "bar"; }, HangGuardMs(8000))) << DescribeRecords(game.Records());
  const LONG windowedStyle = GetWindowLongA(w, GWL_STYLE);
  RECT windowed;
  ASSERT_TRUE(GetWindowRect(w, &windowed));
  const SIZE client = ClientSizeOf(w);
  ExpectLiveBar(w, run.pid(), client, "windowed");
  RECT now = {};
  auto backToWindowed = [&] {
    return WaitUntil(
        [&] {
          GetWindowRect(w, &now);
          return GetWindowLongA(w, GWL_STYLE) == windowedStyle && SameRect(now, windowed);
        },
        HangGuardMs(8000));
  };

  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(w) && ClientSizeOf(w).cx > client.cx; }, HangGuardMs(8000)));
  EXPECT_NE(GetMenu(w), nullptr) << "the maximised window lost its bar";
  ASSERT_TRUE(Act(w, 1));
  ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongA(w, GWL_STYLE) & WS_POPUP) != 0; }, HangGuardMs(8000)));
  EXPECT_EQ(GetMenu(w), nullptr) << "the full-screen window kept its bar";
  ASSERT_TRUE(Act(w, 2));
  EXPECT_TRUE(backToWindowed()) << "back at " << Describe(now) << " from " << Describe(windowed) << ", style "
                                << std::hex << GetWindowLongA(w, GWL_STYLE) << std::dec
                                << DescribeRecords(game.Records());
  EXPECT_FALSE(IsZoomed(w));
  ExpectLiveBar(w, run.pid(), client, "back from full screen");

  PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(w) != 0; }, HangGuardMs(8000)));
  PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(backToWindowed()) << "restored to " << Describe(now) << " from " << Describe(windowed);
  ExpectLiveBar(w, run.pid(), client, "restored");
  ExpectClosesWithoutReports(w, run);
}

// Committed private memory of another process, as the system reports its
// regions.
uint64_t CommittedPrivateBytes(HANDLE process) {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION mbi;
  for (uintptr_t at = 0; VirtualQueryEx(process, (LPCVOID)at, &mbi, sizeof mbi) == sizeof mbi;) {
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += mbi.RegionSize;
    uintptr_t next = (uintptr_t)mbi.BaseAddress + mbi.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return total;
}

struct Titled {
  DWORD pid;
  HWND skip;
  HWND window;
};

BOOL CALLBACK FindLife(HWND w, LPARAM lp) {
  Titled* f = (Titled*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->pid && w != f->skip && IsWindowVisible(w) && WindowText(w) == "life") {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}

// The script makes sub window 1 (1200 x 900, closing by itself) whenever
// it does not exist, and counts the windows it made in the title of
// window 0.
const char kLifeScript[] =
    "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
    "(frame 0 0)\n"
    "command 107 WINDOWINFO (index 0 0) (out 1 0) (q 0 0)*16\n"
    "script 0 \"life.kzs\"\nlabel SYSTEM_START\n"
    "label MAKE\n"
    "cmd 105 ; 0 i : 1 ; 1 s : \"life\" ; 7 i : 1200 ; 8 i : 900 ; 18 i : 3\n"
    "let v1000[0] = v1000[0] + 1\n"
    "let v1001 = \"made \" + str(v1000[0])\n"
    "cmd 105 ; 0 i : 0 ; 1 s : v1001\n"
    "label ALIVE\n"
    "wait 1\n"
    "let v1000[1] = 0\n"
    "cmd 107 ; 0 i : 1 ; 1 s : v1000[1] ; 2 i : 1\n"
    "if v1000[1] == 1\n  goto \"ALIVE\"\nend\n"
    "goto \"MAKE\"\n";

TEST(WindowSizesE2E, SubWindowMadeAndClosedAgainLeaksNothing) {
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(WindowScriptHead("width=320 height=240 show=1 title=\"life main\"") + kLifeScript),
                        kSizesRun));
  ASSERT_TRUE(run.WaitForWindow(10000));
  const GameFolder& game = run.game();
  HWND w0 = nullptr;
  ASSERT_TRUE((w0 = WaitForTitled(run.pid(), "made 1", 5000)) != nullptr);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, run.pid());
  ASSERT_NE(process, nullptr);
  const int kCycles = 7;
  uint64_t second = 0, last = 0;
  HWND previous = nullptr;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    Titled found = {run.pid(), previous, nullptr};
    ASSERT_TRUE(WaitUntil(
        [&] {
          found.window = nullptr;
          EnumWindows(FindLife, (LPARAM)&found);
          return found.window != nullptr && WindowText(w0) == "made " + std::to_string(cycle);
        },
        8000))
        << "window 0 says " << WindowText(w0) << DescribeRecords(game.Records());
    HWND sub = found.window;
    SIZE client = ClientSizeOf(sub);
    EXPECT_EQ(client.cx, 1200);
    EXPECT_EQ(client.cy, 900);
    Sleep(200);  // a frame or two draws into the new window
    if (cycle == 2) second = CommittedPrivateBytes(process);
    if (cycle == kCycles) last = CommittedPrivateBytes(process);
    // The close button: the window goes, the program stays.
    PostMessageA(sub, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(sub); }, 5000));
    EXPECT_TRUE(IsWindow(w0)) << "closing the sub window ended the program";
    previous = sub;
  }
  // Each leaked frame would be over 4 MB.
  EXPECT_LT((int64_t)(last - second), (int64_t)10 << 20)
      << "committed " << second << " bytes at the second window, " << last << " at the last";
  CloseHandle(process);
  ExpectClosesWithoutReports(w0, run);
}

// Sub windows 1..3 and the test's menu choices, each answered by window
// 0's title "done <n>": z orders 3 (window 3 just below the main window),
// 2 (window 1 at the bottom), 1 then 0 (window 1 topmost, then normal on
// top), the foreground (window 2), the maximise and minimise switches off,
// the maximise toggle refused, the switches on, the toggle twice, window
// 0's logical size, and a flash of window 1's taskbar button.
std::string OrdersScript() {
  std::string s = WindowScriptHead("width=320 height=240 show=1 title=\"orders\"");
  s += "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
       "(frame 0 0)\n";
  s += "script 0 \"orders.kzs\"\nlabel SYSTEM_START\n";
  s += "cmd 105 ; 0 i : 1 ; 1 s : \"za\" ; 4 i : 20 ; 5 i : 20\n";
  s += "cmd 105 ; 0 i : 2 ; 1 s : \"zb\" ; 4 i : 60 ; 5 i : 60\n";
  s += "cmd 105 ; 0 i : 3 ; 1 s : \"zc\" ; 4 i : 100 ; 5 i : 100\n";
  s += "label LOOP\nwait 1\n";
  const char* actions[] = {
      "cmd 105 ; 0 i : 3 ; 6 i : 3",
      "cmd 105 ; 0 i : 1 ; 6 i : 2",
      "cmd 105 ; 0 i : 1 ; 6 i : 1",
      "cmd 105 ; 0 i : 1 ; 6 i : 0",
      "cmd 105 ; 0 i : 2 ; 11 i : 1",
      "cmd 105 ; 0 i : 0 ; 16 i : 0 ; 17 i : 0",
      "cmd 105 ; 0 i : 0 ; 15 i : 1",
      "cmd 105 ; 0 i : 0 ; 16 i : 1 ; 17 i : 1",
      "cmd 105 ; 0 i : 0 ; 15 i : 1",
      "cmd 105 ; 0 i : 0 ; 15 i : 1",
      "cmd 105 ; 0 i : 0 ; 7 i : 400 ; 8 i : 200",
      "cmd 105 ; 0 i : 1 ; 19 i : 3 ; 20 i : 50",
  };
  int n = 0;
  for (const char* a : actions) {
    ++n;
    s += "if v132 == " + std::to_string(n) + "\n  let v132 = 0\n  " + a + "\n  wait 2\n" +
         "  cmd 105 ; 0 i : 0 ; 1 s : \"done " + std::to_string(n) + "\"\nend\n";
  }
  s += "goto \"LOOP\"\n";
  return s;
}

bool AllAboveAreTopmost(HWND w) {
  for (HWND p = GetWindow(w, GW_HWNDPREV); p; p = GetWindow(p, GW_HWNDPREV))
    if (IsWindowVisible(p) && !(GetWindowLongA(p, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
  return true;
}

TEST(WindowSizesE2E, OrdersAndSwitchesAsTheSystemSeesThem) {
  UnmanagedWindows unmanaged;
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(OrdersScript()), kSizesRun));
  ASSERT_TRUE(run.WaitForWindow(10000));
  const GameFolder& game = run.game();
  HWND w0 = nullptr;
  ASSERT_TRUE((w0 = WaitForTitled(run.pid(), "orders", 5000)) != nullptr);
  auto titled = [&](const char* title) { return WaitForTitled(run.pid(), title, 5000); };
  HWND w1 = titled("za"), w2 = titled("zb"), w3 = titled("zc");
  ASSERT_TRUE(w1 && w2 && w3) << DescribeRecords(game.Records());
  auto act = [&](int n) { return Act(w0, n); };

  ASSERT_TRUE(act(1));
  EXPECT_EQ(GetWindow(w0, GW_HWNDNEXT), w3) << "z order 3 puts window 3 just below the main window";
  ASSERT_TRUE(act(2));
  EXPECT_EQ(GetWindow(w1, GW_HWNDLAST), w1) << "z order 2 puts window 1 at the bottom";
  EXPECT_FALSE(GetWindowLongA(w1, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ASSERT_TRUE(act(3));
  EXPECT_TRUE(GetWindowLongA(w1, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ASSERT_TRUE(act(4));
  EXPECT_FALSE(GetWindowLongA(w1, GWL_EXSTYLE) & WS_EX_TOPMOST) << "z order 0 leaves the topmost band";
  EXPECT_TRUE(AllAboveAreTopmost(w1)) << "z order 0 puts window 1 on top of the normal windows";
  ASSERT_TRUE(act(5));
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == w2; }, 3000)) << "argument 11 brings window 2 forward";

  // Maximise and minimise refused: the toggle only raises the event.
  ASSERT_TRUE(act(6));
  ASSERT_TRUE(act(7));
  Sleep(300);
  EXPECT_FALSE(IsZoomed(w0)) << "maximised although argument 16 forbade it";
  PostMessageA(w0, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Sleep(300);
  EXPECT_FALSE(IsIconic(w0)) << "minimised although argument 17 forbade it";
  // Allowed again: the toggle maximises, and again restores.
  ASSERT_TRUE(act(8));
  RECT windowed;
  GetWindowRect(w0, &windowed);
  ASSERT_TRUE(act(9));
  EXPECT_TRUE(WaitUntil([&] { return IsZoomed(w0) != 0; }, 3000));
  ASSERT_TRUE(act(10));
  RECT now = {};
  EXPECT_TRUE(WaitUntil(
      [&] {
        GetWindowRect(w0, &now);
        return !IsZoomed(w0) && SameRect(now, windowed);
      },
      3000))
      << "restored to " << Describe(now) << " from " << Describe(windowed);
  PostMessageA(w0, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(w0) != 0; }, 3000));
  PostMessageA(w0, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsIconic(w0); }, 3000));

  // Window 0's logical size: the client area follows.
  ASSERT_TRUE(act(11));
  EXPECT_TRUE(WaitForClientSize(w0, 400, 200, 3000));
  ASSERT_TRUE(act(12));

  ExpectClosesWithoutReports(w0, run);
}

}  // namespace
