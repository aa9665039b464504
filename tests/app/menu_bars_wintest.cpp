// Menu bars as the system holds them: the menus built from the menu tree
// are read back with GetMenu, GetMenuItemInfo and IsMenu and compared with
// the menu written out by hand (separators, grayed and checked items,
// submenus, invisible items left out); each window keeps its own bar while
// another window's bar is built, rebuilt, cleared or closed with its
// window, and no replaced handle stays alive; window 0's bar survives a
// full-screen round trip, the auxiliary window carrying it in between; and the tray icon comes back
// when the shell refused its first add.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "app/full_screen_win.h"
#include "app/menu_commands_win.h"
#include "app/window_proc_win.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/monitor_api_win.h"
#include "core/object_path.h"
#include "core/startup_state.h"
#include "core/test_log.h"
#include "core/user_settings.h"
#include "core/window_events.h"
#include "scene/layer_image.h"
#include "scene/menu_record.h"
#include "scene/object_tree.h"
#include "engine_window_fixture_win.h"
#include "test_support.h"
#include "window_probe_win.h"
#include "vm/engine_config.h"

namespace {

// The menu item at path (relative to the menu tree's base), made as the
// menu-set command makes it.
void AddItem(const char* relative, const char* text, int64_t z, int64_t id = 0, int16_t enabled = 256,
             uint8_t checked = 0, uint8_t visible = 1) {
  char path[kObjectPathMax + 1];
  int mode = ResolveObjectPath(path, relative, g_MenuBasePath, 0);
  ASSERT_GE(mode, 0) << relative;
  ObjectNode* node = CreateObjectNode(g_MenuTree, path, mode == 1 ? 1 : 0, z);
  ASSERT_NE(node, nullptr) << relative;
  MenuItemRecord* item = AttachMenuRecord(node, text);
  ASSERT_NE(item, nullptr);
  item->identifier = id;
  item->enabled = enabled;
  item->checked = checked;
  item->visible = visible;
}

std::string MenuPath(const char* relative) {
  char path[kObjectPathMax + 1];
  ResolveObjectPath(path, relative, g_MenuBasePath, 0);
  return path;
}

// A menu as the system answers for it: items in order, "-" a separator,
// "#id", "~" grayed, "!" checked, a submenu in brackets.
std::string Describe(HMENU menu) {
  if (!menu) return "(none)";
  if (!IsMenu(menu)) return "(dead)";
  std::string out;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[128] = {};
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    mi.dwTypeData = text;
    mi.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &mi)) return out + "(unreadable)";
    if (i) out += ",";
    out += (mi.fType & MFT_SEPARATOR) ? std::string("-") : std::string(text);
    if (mi.wID) out += "#" + std::to_string(mi.wID);
    if ((mi.fState & MFS_GRAYED) == MFS_GRAYED) out += "~";
    if (mi.fState & MFS_CHECKED) out += "!";
    if (mi.hSubMenu) out += "[" + Describe(mi.hSubMenu) + "]";
  }
  return out;
}

// Every menu handle of a bar: the bar and its submenus.
void Handles(HMENU menu, std::vector<HMENU>* out) {
  if (!menu || !IsMenu(menu)) return;
  out->push_back(menu);
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) Handles(GetSubMenu(menu, i), out);
}

int AliveCount(const std::vector<HMENU>& handles) {
  int alive = 0;
  for (HMENU h : handles) alive += IsMenu(h) ? 1 : 0;
  return alive;
}

// bar/: File (Open, a separator, a disabled Quit, a checked separator, an
// invisible item), More with a nested submenu, a checked Help; z orders
// given out of order. alt/: one item.
void MakeMenuTree() {
  AddItem("bar/", "bar", 1);
  AddItem("bar/help", "Help", 3, 200, 256, 1);
  AddItem("bar/file/", "File", 1);
  AddItem("bar/file/quit", "Quit", 3, 102, 0);
  AddItem("bar/file/open", "Open", 1, 101);
  AddItem("bar/file/line", "", 2);
  AddItem("bar/file/hidden", "Hidden", 4, 103, 256, 0, 0);
  AddItem("bar/file/mark", "", 5, 0, 256, 1);
  AddItem("bar/more/", "More", 2);
  AddItem("bar/more/sub/", "Sub", 1);
  AddItem("bar/more/sub/deep", "Deep", 1, 301);
  AddItem("alt/", "alt", 2);
  AddItem("alt/two", "Two", 1, 2);
}

const char kBar[] = "File[Open#101,-~,Quit#102~,-~!],More[Sub[Deep#301]],Help#200!";

TEST(MenuBars, EachWindowKeepsItsOwnBar) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  MakeMenuTree();
  HWND w0 = g_EngineWindows[0]->hwnd;
  HWND w1 = windows.Create(1);
  ASSERT_NE(w1, nullptr);
  const std::string bar = MenuPath("bar/"), alt = MenuPath("alt/");

  ASSERT_EQ(BuildMenuBar(bar.c_str(), w0), 0);
  HMENU bar0 = GetMenu(w0);
  EXPECT_EQ(Describe(bar0), kBar);
  EXPECT_EQ(bar0, MenuBarHandle(0));
  std::vector<HMENU> first0;
  Handles(bar0, &first0);
  ASSERT_EQ(first0.size(), 4u);  // the bar, File, More, Sub

  // Window 1's bar is its own; window 0's stays as it was.
  ASSERT_EQ(BuildMenuBar(alt.c_str(), w1), 0);
  HMENU bar1 = GetMenu(w1);
  EXPECT_EQ(Describe(bar1), "Two#2");
  EXPECT_NE(bar1, bar0);
  EXPECT_EQ(GetMenu(w0), bar0);
  EXPECT_EQ(AliveCount(first0), 4);
  EXPECT_EQ(Describe(GetMenu(w0)), kBar);

  // Window 0's bar rebuilt: its old handles go, none of window 1's.
  ASSERT_EQ(BuildMenuBar(bar.c_str(), w0), 0);
  EXPECT_EQ(AliveCount(first0), 0);
  EXPECT_EQ(Describe(GetMenu(w0)), kBar);
  EXPECT_EQ(GetMenu(w1), bar1);
  EXPECT_EQ(Describe(bar1), "Two#2");

  // Window 1's bar cleared, then given again and closed with its window,
  // which closes by itself without ending the program.
  ASSERT_EQ(BuildMenuBar("", w1), 0);
  EXPECT_EQ(GetMenu(w1), nullptr);
  EXPECT_FALSE(IsMenu(bar1));
  ASSERT_EQ(BuildMenuBar(bar.c_str(), w1), 0);
  std::vector<HMENU> all0, all1;
  Handles(GetMenu(w0), &all0);
  Handles(GetMenu(w1), &all1);
  EXPECT_EQ(Describe(GetMenu(w1)), kBar);
  EXPECT_EQ(AliveCount(all0), 4);
  EXPECT_EQ(AliveCount(all1), 4);
  SendMessageA(w1, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w1));
  EXPECT_EQ(g_WindowExists[1], -1);
  EXPECT_EQ(AliveCount(all1), 0);
  EXPECT_EQ(MenuBarHandle(1), nullptr);
  EXPECT_EQ(AliveCount(all0), 4);
  EXPECT_EQ(Describe(GetMenu(w0)), kBar);
  EXPECT_EQ(g_StopFlag, 0);
  EXPECT_EQ(g_QuitPosted, 0);
  MSG quit;
  EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  // Window 0's bar cleared: nothing of it is left.
  ASSERT_EQ(BuildMenuBar("", w0), 0);
  EXPECT_EQ(GetMenu(w0), nullptr);
  EXPECT_EQ(AliveCount(all0), 0);
  EXPECT_TRUE(windows.Records().empty()) << DescribeRecords(windows.Records());
}

// A bar that cannot be built (more than 128 menus in one set) is not
// attached, and takes nothing of another window's bar with it.
TEST(MenuBars, AnOverfullBarLeavesTheOtherWindowsAlone) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  MakeMenuTree();
  AddItem("wide/", "wide", 3);
  for (int i = 0; i < kMenuSetHandles; ++i) {
    std::string group = "wide/g" + std::to_string(i) + "/";
    AddItem(group.c_str(), "g", i + 1);
    AddItem((group + "x").c_str(), "x", 1, 1);
  }
  HWND w0 = g_EngineWindows[0]->hwnd;
  HWND w2 = windows.Create(2);
  ASSERT_NE(w2, nullptr);
  ASSERT_EQ(BuildMenuBar(MenuPath("bar/").c_str(), w0), 0);
  EXPECT_EQ(BuildMenuBar(MenuPath("wide/").c_str(), w2), 0);
  EXPECT_EQ(GetMenu(w2), nullptr);
  EXPECT_EQ(Describe(GetMenu(w0)), kBar);
}

struct RoundTripCase {
  const char* name;
  bool maximised;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class MenuBarFullScreen : public ::testing::TestWithParam<RoundTripCase> {};

// Full screen and back: in full screen window 0 has no bar and the
// auxiliary window carries it (a sub window's bar given meanwhile stays on
// the sub window); back in windowed mode the bar is window 0's again, with
// the client area it had.
TEST_P(MenuBarFullScreen, Window0GetsItsBarBack) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  MakeMenuTree();
  EngineWindow* r = g_EngineWindows[0];
  HWND w0 = r->hwnd;
  HWND w1 = windows.Create(1);
  ASSERT_NE(w1, nullptr);
  const std::string bar = MenuPath("bar/");
  std::snprintf(r->menuPath, sizeof r->menuPath, "%s", bar.c_str());
  ASSERT_EQ(BuildMenuBar(r->menuPath, w0), 0);
  Pump(50);
  ASSERT_EQ(Describe(GetMenu(w0)), kBar);
  const SIZE windowed = ClientSizeOf(w0);
  if (GetParam().maximised) {
    PostMessageA(w0, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    for (DWORD start = GetTickCount(); !IsZoomed(w0) && GetTickCount() - start < HangGuardMs(3000);) Pump(20);
    ASSERT_TRUE(IsZoomed(w0));
    ASSERT_EQ(g_Maximised, 1);
  }

  ASSERT_EQ(SwitchDisplayMode(1), 1);
  Pump(100);
  ASSERT_EQ(g_FullScreen, 1) << DescribeRecords(windows.Records());
  EXPECT_EQ(GetMenu(w0), nullptr);
  EXPECT_EQ(Describe(GetMenu(g_HelperWindow)), kBar);
  ASSERT_EQ(BuildMenuBar(MenuPath("alt/").c_str(), w1), 0);
  EXPECT_EQ(Describe(GetMenu(w1)), "Two#2");
  EXPECT_EQ(Describe(GetMenu(g_HelperWindow)), kBar);

  ASSERT_EQ(SwitchDisplayMode(0), 1);
  Pump(300);
  EXPECT_EQ(g_FullScreen, 0);
  EXPECT_FALSE(IsZoomed(w0));
  EXPECT_EQ(GetMenu(g_HelperWindow), nullptr);
  EXPECT_EQ(Describe(GetMenu(w0)), kBar);
  EXPECT_EQ(GetMenu(w0), MenuBarHandle(0));
  EXPECT_EQ(Describe(GetMenu(w1)), "Two#2");
  // The bar takes its height out of the client area again.
  const SIZE back = ClientSizeOf(w0);
  EXPECT_EQ(back.cx, windowed.cx);
  EXPECT_EQ(back.cy, windowed.cy);
  RECT outer;
  GetWindowRect(w0, &outer);
  RECT frame = {0, 0, back.cx, back.cy};
  AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(w0, GWL_STYLE), TRUE, (DWORD)GetWindowLongA(w0, GWL_EXSTYLE));
  EXPECT_EQ(frame.bottom - frame.top, outer.bottom - outer.top);
  EXPECT_TRUE(windows.Records().empty()) << DescribeRecords(windows.Records());
}

INSTANTIATE_TEST_SUITE_P(FromWindowed, MenuBarFullScreen,
                         // A maximised start is not among them: this test
                         // program's windows are left to a window manager
                         // (none on the test display), which never answers a
                         // maximise. The real program's round trip from a
                         // maximised window is in tests/e2e/window_sizes_test.cpp.
                         ::testing::Values(RoundTripCase{"normal", false}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.name);
                         });

// The shell's answer whether it holds the program's icon: an update that
// changes nothing succeeds only for an icon it holds.
bool ShellHoldsIcon(HWND owner) {
  NOTIFYICONDATAA probe = {};
  probe.cbSize = NOTIFYICONDATAA_V1_SIZE;
  probe.hWnd = owner;
  probe.uID = kTrayIconId;
  return Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
}

ObjectNode* MakeIconLayer() {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/icon", 0, 1);
  LayerImage* image = node ? AttachNewLayerRecord(node) : nullptr;
  if (!image) return nullptr;
  image->width = image->bufferWidth = 16;
  image->height = image->bufferHeight = 16;
  image->pixels = image->ownedBuffer = ReallocLayerPixels(nullptr, 16, 16);
  if (!image->pixels) return nullptr;
  for (int k = 0; k < 16 * 16; ++k) image->pixels[k] = 0xFF2080C0u;
  return node;
}

std::string TrayLog(const std::vector<TestLogRecord>& records) {
  std::string out;
  for (const TestLogRecord& r : records)
    if (r.kind == "tray") out += r.caption + "=" + std::to_string(r.code) + " ";
  return out;
}

// The shell refuses the first add (it already holds an icon of that window
// and number) and later loses the icon the program added: each next show
// adds the icon again instead of updating one the shell does not hold.
TEST(TrayIcon, ComesBackWhenTheShellDoesNotHoldIt) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  HWND w0 = g_MainWindow;
  ObjectNode* layer = MakeIconLayer();
  ASSERT_NE(layer, nullptr);
  NOTIFYICONDATAA squatter = {};
  squatter.cbSize = NOTIFYICONDATAA_V1_SIZE;
  squatter.hWnd = w0;
  squatter.uID = kTrayIconId;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &squatter)) << "no shell tray to test with";
  ShowTrayIcon("first", layer);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &squatter));
  EXPECT_FALSE(ShellHoldsIcon(w0));
  ShowTrayIcon("second", layer);
  EXPECT_TRUE(ShellHoldsIcon(w0)) << "the icon whose add failed never appeared";
  // Lost behind the program's back.
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &squatter));
  ShowTrayIcon("third", nullptr);
  EXPECT_TRUE(ShellHoldsIcon(w0)) << "the lost icon never came back";
  ShowTrayIcon("fourth", nullptr);
  EXPECT_TRUE(ShellHoldsIcon(w0));
  RemoveTrayIcon();
  EXPECT_FALSE(ShellHoldsIcon(w0));
  RemoveTrayIcon();
  EXPECT_EQ(TrayLog(windows.Records()), "add=0 add=1 modify=0 add=1 modify=1 delete=1 ");
}

}  // namespace
