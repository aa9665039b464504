/*
 * Takes the main window into full screen and back. SwitchDisplayMode sets the mode flag and calls
 * EnterFullScreen, which records the window's rectangle, style, sizes and the other windows'
 * placements before it changes any of them, then picks a client size and has EnterFullScreenGdi
 * change the display mode. When that change fails, EnterFullScreenGdi itself goes back to windowed
 * mode from the same records. LeaveFullScreen takes the normal way back, and both ways share
 * LeaveFullScreenGdi. The records are plain globals for one window, so a second entry overwrites
 * those of the first.
 */
#include "app/full_screen_win.h"
#include "app/input_sampling.h"
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/menu_commands_win.h"
#include "app/window_proc_win.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/monitor_api_win.h"
#include "core/screen_layout.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/user_settings.h"
#include "core/window_events.h"
#include "vm/engine_config.h"

namespace {

// Client and presentation sizes from before the switch. A client width above 0 marks them as
// filled; LeaveFullScreen zeroes them after use.
int32_t g_savedClient[2], g_savedPresentation[2];
// The windowed rectangle, put back on leaving (the style change alone would
// leave the window at the monitor's size).
RECT g_savedWindowRect;
uint8_t g_haveSavedRect = 0;
// A borderless window (framed switch off) gets its own style back, not a
// caption it never had.
LONG g_savedStyle = 0;

struct SavedPlacement {
  HWND window;
  WINDOWPLACEMENT placement;
};
constexpr int kSavedPlacementMax = 1024;
// Slots are allocated on first use and kept for later switches; only the first g_placementCount of
// them belong to the latest save.
SavedPlacement* g_placements[kSavedPlacementMax];
bool g_placementListMade = false;
int g_placementCount = 0;

// Each path returns TRUE, because FALSE would end the enumeration and leave the remaining windows
// unsaved.
BOOL CALLBACK SaveWindowPlacementProc(HWND w, LPARAM) {
  if (g_placementCount >= kSavedPlacementMax) return TRUE;
  if (!IsWindowVisible(w)) return TRUE;
  DWORD_PTR length = 0;
  // The title length is asked for with a limit of 2000 ms, so that a hung program cannot block the
  // switch for good. Windows without a title are passed over.
  if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) || length == 0) return TRUE;
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  // Progman is the shell's desktop window, which is not a program's window to put back.
  if (std::strcmp(cls, "Progman") == 0) return TRUE;
  SavedPlacement*& e = g_placements[g_placementCount];
  if (!e) e = (SavedPlacement*)std::calloc(1, sizeof(SavedPlacement));
  if (!e) return TRUE;
  e->window = w;
  e->placement.length = sizeof e->placement;
  if (!GetWindowPlacement(w, &e->placement)) return TRUE;
  // Counted only once the placement was read: after a failure the next window reuses the same
  // slot.
  ++g_placementCount;
  return TRUE;
}

// Walks the windows that exist now and looks each up among the saved ones, so a window closed in
// the meantime is never touched and a new one is left where it is.
BOOL CALLBACK RestoreWindowPlacementProc(HWND w, LPARAM) {
  for (int i = 0; i < g_placementCount; ++i)
    if (g_placements[i] && g_placements[i]->window == w) {
      SetWindowPlacement(w, &g_placements[i]->placement);
      break;
    }
  return TRUE;
}

// The device's display modes, indices 0..9999 while the system answers.
std::vector<DisplayModeEntry> DisplayModes(const char* device) {
  std::vector<DisplayModeEntry> modes;
  DEVMODEA dm;
  for (DWORD i = 0; i < 10000; ++i) {
    std::memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    // An empty device name becomes null, which stands for the current display. The first index the
    // system refuses ends the list.
    if (!EnumDisplaySettingsA(device && device[0] ? device : nullptr, i, &dm)) break;
    modes.push_back(DisplayModeEntry{(int32_t)dm.dmPelsWidth, (int32_t)dm.dmPelsHeight, (int32_t)dm.dmBitsPerPel});
  }
  return modes;
}

// Filled by FindWindowDisplayDevice, whose names take up to 32 bytes with the closing zero.
char g_device[32];

void CursorToMonitorCentre() {
  // g_MonitorRect holds left, top, width and height, not right and bottom: a monitor at 1920,0 of
  // 1920 x 1080 gives the point 2880,540.
  SetCursorPos(g_MonitorRect[0] + g_MonitorRect[2] / 2, g_MonitorRect[1] + g_MonitorRect[3] / 2);
  ResampleInputNextPass();
}

}  // namespace

void SaveOtherWindows() {
  if (!g_placementListMade) {
    std::memset(g_placements, 0, sizeof g_placements);
    g_placementListMade = true;
  }
  g_placementCount = 0;
  EnumWindows(SaveWindowPlacementProc, 0);
}

void RestoreOtherWindows() { EnumWindows(RestoreWindowPlacementProc, 0); }

bool FindWindowDisplayDevice(HWND w, char* name) {
  name[0] = 0;
  RECT wr;
  if (!GetWindowRect(w, &wr)) return false;
  // The centre decides for a window that lies across two monitors. Halving the difference keeps
  // this right for negative desktop coordinates too.
  POINT centre = {wr.left + (wr.right - wr.left) / 2, wr.top + (wr.bottom - wr.top) / 2};
  HMONITOR monitor = MonitorFromPointCompat(centre);
  MONITORINFOEXA mi;
  std::memset(&mi, 0, sizeof mi);
  mi.cbSize = sizeof mi;
  if (!monitor || !GetMonitorInfoCompat(monitor, &mi)) return false;
  g_MonitorRect[0] = mi.rcMonitor.left;
  g_MonitorRect[1] = mi.rcMonitor.top;
  g_MonitorRect[2] = mi.rcMonitor.right - mi.rcMonitor.left;
  g_MonitorRect[3] = mi.rcMonitor.bottom - mi.rcMonitor.top;
  // The emulation's "DISPLAY" is no device name the display functions take.
  if (g_MonitorApi.getMonitorInfoA) std::memcpy(name, mi.szDevice, sizeof mi.szDevice);
  name[31] = 0;
  return true;
}

void RefreshWindowFrame(HWND w) { SetWindowPos(w, nullptr, 0, 0, 0, 0, 0x207); }

int ResizeScreenBuffer(int32_t lw, int32_t lh, int32_t cw, int32_t ch) {
  ScreenLayout previous = {g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight, 0};
  // Being maximised counts only in windowed mode, so g_FullScreen must already have its new value
  // when this is called.
  ScreenLayout l = ComputeScreenLayout(g_UserSettings.scalingMode, !g_FullScreen && g_Maximised, lw, lh, cw, ch,
                                       g_DesktopWidth, g_DesktopHeight, previous);
  if (l.width != g_ScreenGeometry.presentationWidth || l.height != g_ScreenGeometry.presentationHeight) {
    g_ScreenGeometry.presentationWidth = l.width;
    g_ScreenGeometry.presentationHeight = l.height;
    AllocPresentationBuffer(l.width, l.height);
  }
  return 0;
}

void MainPresentationOffset(int32_t* ox, int32_t* oy) {
  *ox = *oy = 0;
  if (!g_FullScreen && !g_Maximised) return;
  RECT client;
  int32_t cw = g_ScreenGeometry.clientWidth, ch = g_ScreenGeometry.clientHeight;
  // The live client area is preferred; the stored size serves only when there is no window to ask.
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  if (g_MainWindow && GetClientRect(g_MainWindow, &client)) {
    cw = client.right;
    ch = client.bottom;
  }
  CentringOffset(cw, ch, g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight, ox, oy);
}

int EnterFullScreenGdi(EngineWindow* r, const char* device) {
  // Raised before the mode changes and taken back below if the change fails.
  if (g_GpuDrawing) g_ForceDeviceReset = 1;
  std::vector<DisplayModeEntry> modes = DisplayModes(device);
  // Looks for the size EnterFullScreen has just put into the client fields, so those must be set
  // before this call.
  int found = FindExactDisplayMode(modes.data(), (int)modes.size(), g_ScreenGeometry.clientWidth, g_ScreenGeometry.clientHeight, g_FullScreenDepth);
  LONG result = DISP_CHANGE_FAILED;
  if (found >= 0) {
    DEVMODEA dm;
    std::memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    dm.dmPelsWidth = (DWORD)modes[found].width;
    dm.dmPelsHeight = (DWORD)modes[found].height;
    dm.dmBitsPerPel = (DWORD)modes[found].depth;
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // Flags of 0 change the mode for now, without storing it in the registry as the user's
    // setting.
    result = ChangeDisplaySettingsExA(device && device[0] ? device : nullptr, &dm, nullptr, 0, nullptr);
    if (result == DISP_CHANGE_SUCCESSFUL) return 0;
  }
  if (g_GpuDrawing) g_ForceDeviceReset = 0;
  // Keeps the size that was asked for, since the message below needs it after the fields have gone
  // back to the windowed size.
  int32_t cw = g_ScreenGeometry.clientWidth, ch = g_ScreenGeometry.clientHeight;
  g_FullScreen = 0;
  // Back to the windowed sizes before the window takes its frame again.
  if (g_savedClient[0] > 0) {
    g_ScreenGeometry.clientWidth = g_savedClient[0];
    g_ScreenGeometry.clientHeight = g_savedClient[1];
    g_ScreenGeometry.presentationWidth = g_savedPresentation[0];
    g_ScreenGeometry.presentationHeight = g_savedPresentation[1];
    AllocPresentationBuffer(g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight);
  }
  LeaveFullScreenGdi(r);
  if (g_haveSavedRect)
    MoveWindow(r->hwnd, g_savedWindowRect.left, g_savedWindowRect.top, g_savedWindowRect.right - g_savedWindowRect.left,
               g_savedWindowRect.bottom - g_savedWindowRect.top, TRUE);
  // Tells the two failures apart: no mode of that size and depth was listed, or the system refused
  // one that was.
  if (found < 0)
    ShowMessageF("", "PC環境が %d x %d 解像度でのフルスクリーンに対応していません。", (int)cw, (int)ch);
  else
    ReportError(105210, 0);
  return -1;
}

int LeaveFullScreenGdi(EngineWindow* r) {
  ChangeDisplaySettingsA(nullptr, 0);
  HWND w = r->hwnd;
  if (!g_StopFlag && w) {
    // 0xCE0000 is caption, system menu, sizing border and minimise box, the same bits that
    // EnterFullScreen's mask 0xFF31FFFF takes away.
    LONG style = (GetWindowStyle(w) | 0xCE0000) & ~(LONG)WS_POPUP;
    if (!g_EngineConfig.resizableFrame) style &= ~(LONG)WS_THICKFRAME;
    if (g_EngineConfig.frameStyle == 0 && g_savedStyle) style = g_savedStyle;
    SetWindowStyle(w, style);
  }
  RestoreOtherWindows();
  if (g_Maximised && w) {
    RECT work;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
      // Centres the window in the work area: with a work area of 1920 x 1040 at 0,0 and a window
      // of 1280 x 720, x is 960 - 640 = 320 and y is 520 - 360 = 160.
      int x = work.left + (work.right - work.left) / 2 - r->width / 2;
      int y = work.top + (work.bottom - work.top) / 2 - r->height / 2;
      SetWindowPosFlags(w, x, y);
    }
    // Posted, not sent, so the restore runs when the window's messages are next dispatched, after
    // this switch has set its sizes.
    PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  // Windowed from here on: the rebuilt bar belongs on the window itself,
  // not on the auxiliary window that serves as the bar in full screen.
  g_FullScreen = 0;
  if (!g_StopFlag && w) BuildMenuBar(r->menuPath, w);
  return 0;
}

int EnterFullScreen(EngineWindow* r) {
  HWND w = r->hwnd;
  if (!w) return 0;
  // Rectangle and style must be read before the menu and the frame go, or leaving would put back
  // the full screen's own.
  g_haveSavedRect = GetWindowRect(w, &g_savedWindowRect) ? 1 : 0;
  g_savedStyle = GetWindowStyle(w);
  FindWindowDisplayDevice(w, g_device);
  g_DesktopWidth = g_MonitorRect[2];
  g_DesktopHeight = g_MonitorRect[3];
  SaveOtherWindows();
  g_savedClient[0] = g_ScreenGeometry.clientWidth;
  g_savedClient[1] = g_ScreenGeometry.clientHeight;
  g_savedPresentation[0] = g_ScreenGeometry.presentationWidth;
  g_savedPresentation[1] = g_ScreenGeometry.presentationHeight;
  SetMenu(w, nullptr);
  g_ScreenGeometry.clientWidth = g_MonitorRect[2];
  g_ScreenGeometry.clientHeight = g_MonitorRect[3];
  // Without the search, or when it finds nothing, the client size stays that of the monitor.
  if (g_UserSettings.displayModeSearch) {
    std::vector<DisplayModeEntry> modes = DisplayModes(g_device);
    int best = ChooseFullScreenMode(modes.data(), (int)modes.size(), g_DesktopWidth, g_DesktopHeight, r->width,
                                    r->height, g_FullScreenDepth);
    if (best >= 0) {
      g_ScreenGeometry.clientWidth = modes[best].width;
      g_ScreenGeometry.clientHeight = modes[best].height;
    }
  }
  ResizeScreenBuffer(r->width, r->height, g_ScreenGeometry.clientWidth, g_ScreenGeometry.clientHeight);
  SetWindowStyle(w, (GetWindowStyle(w) | WS_POPUP) & (LONG)0xFF31FFFF);
  // On failure the window is already back in windowed mode, so none of the full-screen placement
  // below may run.
  if (EnterFullScreenGdi(r, g_device) != 0) return 0;
  // The popup covers the monitor at its new size.
  SetWindowPos(w, nullptr, g_MonitorRect[0], g_MonitorRect[1], g_ScreenGeometry.clientWidth, g_ScreenGeometry.clientHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RefreshWindowFrame(w);
  if (g_HelperWindow)
    SetWindowPos(g_HelperWindow, nullptr, g_MonitorRect[0], g_MonitorRect[1], g_ScreenGeometry.clientWidth, g_MenuBarHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  CursorToMonitorCentre();
  if (g_HelperWindow && r->menuPath[0]) {
    BuildMenuBar(r->menuPath, w);
  }
  return 0;
}

int LeaveFullScreen(EngineWindow* r) {
  if (g_HelperWindow) SetMenu(g_HelperWindow, nullptr);
  if (g_savedClient[0] > 0) {
    g_ScreenGeometry.clientWidth = g_savedClient[0];
    g_ScreenGeometry.clientHeight = g_savedClient[1];
    g_ScreenGeometry.presentationWidth = g_savedPresentation[0];
    g_ScreenGeometry.presentationHeight = g_savedPresentation[1];
  }
  // Zeroed so that these sizes are not taken for a valid record later.
  std::memset(g_savedClient, 0, sizeof g_savedClient);
  std::memset(g_savedPresentation, 0, sizeof g_savedPresentation);
  LeaveFullScreenGdi(r);
  if (g_GpuDrawing) g_ForceDeviceReset = 1;
  AllocPresentationBuffer(g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight);
  // Only after LeaveFullScreenGdi has given the frame back, since the saved rectangle is the outer
  // one, frame included.
  if (g_haveSavedRect && r->hwnd && !g_StopFlag)
    MoveWindow(r->hwnd, g_savedWindowRect.left, g_savedWindowRect.top, g_savedWindowRect.right - g_savedWindowRect.left,
               g_savedWindowRect.bottom - g_savedWindowRect.top, TRUE);
  g_haveSavedRect = 0;
  TrackMainWindowMonitor();
  CursorToMonitorCentre();
  return 0;
}

int SwitchDisplayMode(int mode) {
  if (mode != 1) mode = 0;
  if (mode == g_FullScreen) return 0;
  EngineWindow* r = g_EngineWindows[0];
  if (!r) return 0;
  if (mode == 1) {
    // Set before the call because the layout reads it, and not after, because a failed change
    // clears it again. The return value is 1 either way, so g_FullScreen tells which mode came
    // out.
    g_FullScreen = 1;
    EnterFullScreen(r);
  } else {
    LeaveFullScreen(r);
    // Any value but 1 means windowed: a flag of 2 would leave the picture
    // placed as in full screen on a framed window.
    g_FullScreen = 0;
    g_Maximised = 0;
  }
  return 1;
}
