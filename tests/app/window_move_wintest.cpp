// WM_MOVE of the main window: the monitor under the window's centre becomes
// the desktop that the size handlers fit the window into, with its
// rectangle and the index of its display device.
#include <gtest/gtest.h>
#include <windows.h>
#include "app/engine_windows_win.h"
#include "core/startup_state.h"
#include "app/window_proc_win.h"

namespace {

TEST(WindowMove, TracksTheMonitorOfTheMainWindow) {
  HWND w = CreateWindowExA(0, "STATIC", "move", WS_OVERLAPPEDWINDOW, 100, 80, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  EngineWindow record = {};
  record.index = 0;
  record.width = 320;
  record.height = 240;
  g_DesktopWidth = 1;
  g_DesktopHeight = 1;
  g_DisplayDeviceIndex = 7;
  DispatchWindowMessage(&record, w, WM_MOVE, 0, MAKELPARAM(100, 80));
  RECT wr;
  GetWindowRect(w, &wr);
  POINT centre = {wr.left + (wr.right - wr.left) / 2, wr.top + (wr.bottom - wr.top) / 2};
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(g_MonitorRect[0], mi.rcMonitor.left);
  EXPECT_EQ(g_MonitorRect[1], mi.rcMonitor.top);
  EXPECT_EQ(g_MonitorRect[2], mi.rcMonitor.right - mi.rcMonitor.left);
  EXPECT_EQ(g_MonitorRect[3], mi.rcMonitor.bottom - mi.rcMonitor.top);
  EXPECT_EQ(g_DesktopWidth, g_MonitorRect[2]);
  EXPECT_EQ(g_DesktopHeight, g_MonitorRect[3]);
  EXPECT_EQ(g_DisplayDeviceIndex, 0);  // the one display of the test machine
  // A sub window's move changes nothing.
  g_DesktopWidth = 5;
  record.index = 1;
  DispatchWindowMessage(&record, w, WM_MOVE, 0, 0);
  EXPECT_EQ(g_DesktopWidth, 5);
  DestroyWindow(w);
}

}  // namespace
