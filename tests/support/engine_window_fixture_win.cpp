/*
 * Makes the engine's windows inside the test's own process and takes them down by hand. The
 * constructor first puts the engine's globals into a start-up state, then makes the window records
 * and trees, sizes window 0 and its buffer, and lastly creates the real windows; ok_ carries the
 * outcome. The destructor works on the same globals, clearing handles and pointers so that the
 * next fixture does not meet stale ones.
 */
#include "engine_window_fixture_win.h"
#include <cstdlib>
#include "app/menu_commands_win.h"
#include "app/window_proc_win.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/monitor_api_win.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/test_log.h"
#include "core/user_settings.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "test_env.h"
#include "vm/engine_config.h"
#include "engine_fixture.h"

// Empties the queue at least once, even for 0 ms. The unsigned difference stays right when the
// tick count wraps.
void Pump(DWORD ms) {
  DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  } while (GetTickCount() - start < ms);
}

EngineWindows::EngineWindows() {
  log_ = dir_.Join("boxes.txt");
  SetTestEnv("KZ_TEST_LOG", log_.c_str());
  TestLogReset();
  ResetUserSettings();
  g_EngineConfig.frameStyle = 1;
  g_EngineConfig.resizableFrame = 0;
  g_Instance = GetModuleHandleA(nullptr);
  ResetCoreFloor();
  g_FullScreen = 0;
  g_Maximised = 0;
  g_QuitPosted = 0;
  HDC dc = GetDC(nullptr);
  g_DesktopWidth = GetDeviceCaps(dc, HORZRES);
  g_DesktopHeight = GetDeviceCaps(dc, VERTRES);
  g_DesktopDepth = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  InitMonitorApi();
  g_FullScreenDepth = g_DesktopDepth;
  // The standing nodes are made only if the windows' records were.
  ok_ = CreateEngineWindows() == 0 && CreateStandingNodes() == 0;
  EngineWindow* w0 = g_EngineWindows[0];
  if (!ok_ || !w0) return;
  SetWindowLogicalSize(w0, 320, 240);
  g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth = 320;
  g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight = 240;
  AllocPresentationBuffer(320, 240);
  ok_ = Create(0) != nullptr;
  g_MainWindow = w0->hwnd;
  CreateHelperWindow();
  ok_ = ok_ && g_HelperWindow;
}

EngineWindows::~EngineWindows() {
  for (int set = 0; set < kMenuSetCount; ++set) DestroyMenuBar(set);
  for (EngineWindow* r : g_EngineWindows) {
    if (!r) continue;
    if (r->hwnd) {
      // Gone without the procedure: its destruction would end the program.
      SetWindowLongPtrA(r->hwnd, GWLP_USERDATA, 0);
      DestroyWindow(r->hwnd);
    }
    r->hwnd = nullptr;
    if (r->frameBuffer) {
      // The pixels go before the structure that holds their pointer.
      std::free(r->frameBuffer->ownedBuffer);
      std::free(r->frameBuffer);
      r->frameBuffer = nullptr;
    }
  }
  if (g_HelperWindow) DestroyWindow(g_HelperWindow);
  g_HelperWindow = nullptr;
  g_MainWindow = nullptr;
  g_FullScreen = 0;
  g_Maximised = 0;
  ResetCoreFloor();
  // Null asks Windows for the display mode stored in the registry, which ends any temporary mode a
  // test switched to.
  ChangeDisplaySettingsA(nullptr, 0);
  Pump(50);
  DestroyObjectTrees();
  SetTestEnv("KZ_TEST_LOG", "");
  TestLogReset();
}

// Window 0 keeps the size the constructor gave it, while the others get 160 x 120 before their
// record is initialised. Returns null if the window could not be made.
HWND EngineWindows::Create(int index) {
  EngineWindow* r = g_EngineWindows[index];
  if (index > 0) {
    r->width = 160;
    r->height = 120;
  }
  InitMainWindowRecord(r, "menus");
  if (index > 0) r->state = 3;
  // Static, so the names go on across fixtures (qxMenuBars1, qxMenuBars2) and no class name is
  // used twice in one run.
  static int serial = 0;
  std::string cls = "qxMenuBars" + std::to_string(++serial);
  if (!CreateEngineWindow(r, g_Instance, SW_SHOW, cls.c_str(), "menus") || !r->hwnd) return nullptr;
  g_WindowExists[index] = 1;
  ShowWindow(r->hwnd, SW_SHOWNOACTIVATE);
  Pump(30);
  return r->hwnd;
}
