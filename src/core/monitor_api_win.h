// The multi-monitor layer: the seven USER32 monitor functions bound by name,
// all or none, and a single-monitor emulation when they are missing (the
// primary monitor under the pseudo handle kPseudoMonitor, named "DISPLAY").
#pragma once
#include <windows.h>
#include <cstdint>

struct MonitorApi {
  int(WINAPI* getSystemMetrics)(int);
  HMONITOR(WINAPI* monitorFromWindow)(HWND, DWORD);
  HMONITOR(WINAPI* monitorFromRect)(LPCRECT, DWORD);
  HMONITOR(WINAPI* monitorFromPoint)(POINT, DWORD);
  BOOL(WINAPI* enumDisplayMonitors)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
  BOOL(WINAPI* getMonitorInfoA)(HMONITOR, LPMONITORINFO);
  BOOL(WINAPI* enumDisplayDevicesA)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD);
  uint8_t initialised;
  uint8_t nt;
};
extern MonitorApi g_MonitorApi;

#define kPseudoMonitor ((HMONITOR)(uintptr_t)0x12340042)

// Binds the functions once; later calls return the first answer. Non-zero
// when the multi-monitor functions are available.
int InitMonitorApi();
// Through GetMonitorInfoA when bound; otherwise only the pseudo monitor
// with a size of at least 40 (72 adds the device name) is answered.
BOOL GetMonitorInfoCompat(HMONITOR monitor, MONITORINFO* info);
// The monitor under a point (the pseudo monitor without the functions).
HMONITOR MonitorFromPointCompat(POINT point);
