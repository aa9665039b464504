// The program's main window and instance as every floor below the roof sees
// them: asked of the ground's host record, null while nobody wired it (a
// test or tool without windows).
#pragma once
#include <windows.h>
#include "core/core_host.h"

inline HWND HostMainWindow() { return g_CoreHost.mainWindow ? g_CoreHost.mainWindow() : nullptr; }
// Window 0 stands (created and not yet closed): boxes are owned by it only then.
inline bool HostMainWindowStands() { return g_CoreHost.mainWindowStands && g_CoreHost.mainWindowStands(); }
inline HINSTANCE HostInstance() { return g_CoreHost.instance ? g_CoreHost.instance() : nullptr; }
