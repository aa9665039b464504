// Menus built from the menu tree ("M0"): the menu bar of each window, the
// script popup and the task-tray menu, each a set of up to 128 Win32 menu
// handles (a window's bar is its own: giving one window a bar leaves the
// others' bars alone); the menu commands (slots 62-65), the tray-icon command
// (slot 100) with the icon's notifications, and the popup the frame tracks
// at its end. A chosen item reaches the scripts through WM_COMMAND as the
// last menu choice.
#pragma once
#include <windows.h>
#include <cstdint>
#include "app/engine_windows_win.h"

struct ObjectNode;

// Set 0 is window 0's menu bar; the sub windows' bars follow the tray's.
constexpr int kMenuSetBar = 0, kMenuSetPopup = 1, kMenuSetTray = 2, kMenuSetSubBars = 3;
constexpr int kMenuSetCount = kMenuSetSubBars + kEngineWindowCount - 1;
constexpr int kMenuSetHandles = 128;
constexpr UINT kTrayMessage = 0x40A;
constexpr UINT kTrayIconId = 123;

// Command slots.
constexpr int kMenuSetSlot = 62, kMenuPopupSlot = 63, kMenuDeleteSlot = 64, kMenuInfoSlot = 65;
constexpr int kTrayIconSlot = 100;

int CmdMenuSet();
int CmdMenuPopup();
int CmdMenuDelete();
int CmdMenuInfo();
int CmdTrayIcon();

// The set holding the menu bar of engine window index (0..3).
int MenuBarSet(int windowIndex);
// Builds an engine window's menu bar from the menu object at path (empty:
// no menu bar) into that window's own set. 0; -1 after reporting 101250
// when the object is missing.
int BuildMenuBar(const char* path, HWND window);
// 0; -1 when the set's handles are used up.
int BuildMenuFromObject(int set, ObjectNode* node);
// Destroys the set's handles; a bar still attached to an engine window or
// the auxiliary window is taken off it first.
void DestroyMenuBar(int set);
// Window 0 in full screen: on the auxiliary window; otherwise on window.
void AttachMenuBar(HWND window, HMENU menu);
// The root handle of engine window index's menu bar (null when none).
HMENU MenuBarHandle(int windowIndex);
// Shows the tray icon or updates it (tip, a 16 x 16 layer's icon or the
// program's); an icon the shell does not hold (a failed add) is added again.
void ShowTrayIcon(const char* tip, ObjectNode* iconLayer);
void RemoveTrayIcon();
// The tray icon's callback message; true when handled.
bool OnTrayNotify(LPARAM mouseMessage);
// The frame's last step: a pending popup is tracked and its choice (0 for
// none) posted to the main window as WM_COMMAND. True when one was pending.
bool TrackPendingPopup();
