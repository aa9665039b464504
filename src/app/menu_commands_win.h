// Menus built from the menu tree ("M0"): the menu bar of a window, the
// script popup and the task-tray menu, three sets of up to 128 Win32 menu
// handles each; the menu commands (slots 62-65), the tray-icon command
// (slot 100) with the icon's notifications, and the popup the frame tracks
// at its end. A chosen item reaches the scripts through WM_COMMAND as the
// last menu choice.
#pragma once
#include <windows.h>
#include <cstdint>

struct ObjectNode;

constexpr int kMenuSetBar = 0, kMenuSetPopup = 1, kMenuSetTray = 2;
constexpr int kMenuSetHandles = 128;
constexpr UINT kTrayMessage = 0x40A;
constexpr UINT kTrayIconId = 123;

int CmdMenuSet();
int CmdMenuPopup();
int CmdMenuDelete();
int CmdMenuInfo();
int CmdTrayIcon();

// Builds window's menu bar from the menu object at path (empty: no menu
// bar). 0; -1 after reporting 101250 when the object is missing.
int BuildMenuBar(const char* path, HWND window);
// 0; -1 when the set's handles are used up.
int BuildMenuFromObject(int set, ObjectNode* node);
void DestroyMenuBar(int set);
// Windowed: on window; full screen: on the auxiliary window.
void AttachMenuBar(HWND window, HMENU menu);
HMENU MenuBarHandle();
void RemoveTrayIcon();
// The tray icon's callback message; true when handled.
bool OnTrayNotify(LPARAM mouseMessage);
// The frame's last step: a pending popup is tracked and its choice (0 for
// none) posted to the main window as WM_COMMAND.
void TrackPendingPopup();
