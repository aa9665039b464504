// The multi-monitor layer: bound all or none, and without the functions
// the single-monitor emulation answers only the pseudo handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "core/monitor_api_win.h"

namespace {

// InitMonitorApi fills the global table g_MonitorApi with system functions, and the Compat calls
// answer through it or, when it is empty, by emulation. The first test uses the bound table; the
// second swaps in an empty one and puts the saved copy back at the end.
TEST(MonitorApi, BindsAllSevenAndAnswersTheSameLater) {
  int first = InitMonitorApi();
  ASSERT_NE(first, 0) << "this system has the multi-monitor functions";
  EXPECT_NE(g_MonitorApi.monitorFromPoint, nullptr);
  EXPECT_NE(g_MonitorApi.getMonitorInfoA, nullptr);
  EXPECT_NE(g_MonitorApi.enumDisplayDevicesA, nullptr);
  EXPECT_EQ(InitMonitorApi(), first);
  POINT origin = {0, 0};
  HMONITOR m = MonitorFromPointCompat(origin);
  MONITORINFOEXA mi;
  std::memset(&mi, 0, sizeof mi);
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoCompat(m, &mi));
  EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_NE(mi.szDevice[0], 0);
}

TEST(MonitorApi, EmulationAnswersOnlyThePseudoMonitor) {
  InitMonitorApi();
  const MonitorApi saved = g_MonitorApi;
  // As on a system without the functions.
  g_MonitorApi = MonitorApi{};
  // Initialised but with null pointers: the state in which binding was tried and found nothing.
  g_MonitorApi.initialised = 1;
  MONITORINFOEXA mi;
  std::memset(&mi, 0, sizeof mi);
  mi.cbSize = sizeof mi;
  EXPECT_TRUE(GetMonitorInfoCompat(kPseudoMonitor, &mi));
  EXPECT_EQ(mi.rcMonitor.left, 0);
  EXPECT_EQ(mi.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(mi.rcMonitor.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(mi.dwFlags, (DWORD)MONITORINFOF_PRIMARY);
  EXPECT_STREQ(mi.szDevice, "DISPLAY");
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(EqualRect(&mi.rcWork, &work));
  // The 40-byte form has no device name to write.
  MONITORINFOEXA small;
  // The filler makes an unwanted write visible: szDevice[0] must still be 0x55 after the call.
  std::memset(&small, 0x55, sizeof small);
  // 40 is the size of plain MONITORINFO: 4 for cbSize, two 16-byte rectangles and 4 for the flags.
  // One byte less is refused.
  small.cbSize = 40;
  EXPECT_TRUE(GetMonitorInfoCompat(kPseudoMonitor, &small));
  EXPECT_EQ((unsigned char)small.szDevice[0], 0x55);
  small.cbSize = 39;
  EXPECT_FALSE(GetMonitorInfoCompat(kPseudoMonitor, &small));
  EXPECT_FALSE(GetMonitorInfoCompat((HMONITOR)(uintptr_t)0x1234, &mi));
  POINT origin = {0, 0};
  EXPECT_EQ(MonitorFromPointCompat(origin), kPseudoMonitor);
  // The checks above are all EXPECT, which carry on after a failure, so this line is reached. An
  // ASSERT failing before it would leave later tests on the emulation.
  g_MonitorApi = saved;
}

}  // namespace
