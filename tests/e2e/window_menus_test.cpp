// Menus and the tray icon end to end (tests/e2e/scripts/menus.qxa): the
// script builds and queries its menu tree, gives window 0 a menu bar,
// opens a popup and adds a tray icon with a menu. From outside the test
// clicks an item of the popup, an item of the menu bar's File menu, and an
// item of the tray menu that the icon's right-click message opens; each
// choice must reach the script as the last menu choice. The script then
// removes the icon, and the test log shows the shell was asked to add it
// and to delete it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

// The open popup menu of the process (class "#32768").
HWND WaitForPopup(DWORD pid, DWORD timeoutMs) { return WaitForWindowOf(pid, "#32768", false, timeoutMs); }

// A click on item `index` of `count` equal items of an open popup menu.
void ClickPopupItem(HWND popup, int index, int count) {
  RECT r;
  GetWindowRect(popup, &r);
  int h = (r.bottom - r.top) / count;
  ClickAt(POINT{r.left + 20, r.top + h * index + h / 2});
}

TEST(WindowMenusE2E, ChoicesFromPopupMenuBarAndTrayReachTheScript) {
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\menus.qxa"))));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  run.Foreground();

  // The popup: First and Second (the invisible item is left out).
  HWND popup = WaitForPopup(run.pid(), 8000);
  ASSERT_NE(popup, nullptr) << DescribeRecords(run.Log());
  ClickPopupItem(popup, 1, 2);
  ASSERT_TRUE(WaitGone(popup, 3000));
  Sleep(300);

  // The menu bar sits between the caption and the client area: File, then
  // its first item.
  ASSERT_NE(GetMenu(w), nullptr) << "window 0 has no menu bar";
  POINT client = {0, 0};
  ClientToScreen(w, &client);
  ClickAt(POINT{client.x + 12, client.y - GetSystemMetrics(SM_CYMENU) / 2});
  HWND file = WaitForPopup(run.pid(), 3000);
  ASSERT_NE(file, nullptr) << "the File menu did not open";
  RECT fr;
  GetWindowRect(file, &fr);
  ClickAt(POINT{fr.left + 20, fr.top + 10});
  ASSERT_TRUE(WaitGone(file, 3000));
  Sleep(300);

  // The tray icon's right click opens the tray menu: Show and End.
  PostMessageA(w, 0x40A, 123, WM_RBUTTONUP);
  HWND tray = WaitForPopup(run.pid(), 3000);
  ASSERT_NE(tray, nullptr) << "the tray menu did not open";
  ClickPopupItem(tray, 1, 2);

  ASSERT_TRUE(run.WaitForEnd(15000));
  std::vector<TestLogRecord> records = run.Log();
  std::vector<TestLogRecord> dialogs = RecordsOfKind(records, "dialog");
  ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(records);
  EXPECT_NE(dialogs[0].text.find("DONE_READY|POP,302|BAR,101|TRAY,402"), std::string::npos) << dialogs[0].text;
  std::vector<TestLogRecord> shell = RecordsOfKind(records, "tray");
  ASSERT_EQ(shell.size(), 2u) << DescribeRecords(records);
  EXPECT_EQ(shell[0].caption, "add");
  EXPECT_EQ(shell[0].text, "qx tray");
  EXPECT_EQ(shell[1].caption, "delete");
}

}  // namespace
