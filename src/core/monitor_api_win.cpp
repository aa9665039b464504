/*
 * Binds the USER32 multi-monitor functions at run time and emulates a single primary monitor when
 * they are not all present. InitMonitorApi fills the shared table, whose pointers decide which way
 * the other two functions go. MonitorFromPointCompat binds on demand, but GetMonitorInfoCompat
 * does not: until InitMonitorApi has succeeded, it answers only for the pseudo monitor.
 */
#include "core/monitor_api_win.h"
#include <cstring>

MonitorApi g_MonitorApi = {};
static int g_monitorApiAnswer = 0;

int InitMonitorApi() {
  if (g_MonitorApi.initialised) return g_monitorApiAnswer;
  g_MonitorApi.initialised = 1;
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  g_MonitorApi.nt = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
#pragma GCC diagnostic pop
  HMODULE user = GetModuleHandleA("USER32");
  // The pointers are gathered in a copy, so a partial set does not reach the shared table.
  MonitorApi a = g_MonitorApi;
  if (user) {
    a.getSystemMetrics = (decltype(a.getSystemMetrics))(void*)GetProcAddress(user, "GetSystemMetrics");
    a.monitorFromWindow = (decltype(a.monitorFromWindow))(void*)GetProcAddress(user, "MonitorFromWindow");
    a.monitorFromRect = (decltype(a.monitorFromRect))(void*)GetProcAddress(user, "MonitorFromRect");
    a.monitorFromPoint = (decltype(a.monitorFromPoint))(void*)GetProcAddress(user, "MonitorFromPoint");
    a.enumDisplayMonitors = (decltype(a.enumDisplayMonitors))(void*)GetProcAddress(user, "EnumDisplayMonitors");
    a.getMonitorInfoA = (decltype(a.getMonitorInfoA))(void*)GetProcAddress(user, "GetMonitorInfoA");
    a.enumDisplayDevicesA = (decltype(a.enumDisplayDevicesA))(void*)GetProcAddress(user, "EnumDisplayDevicesA");
  }
  bool all = user && a.getSystemMetrics && a.monitorFromWindow && a.monitorFromRect && a.monitorFromPoint &&
             a.enumDisplayMonitors && a.getMonitorInfoA && a.enumDisplayDevicesA;
  if (all) {
    g_MonitorApi = a;
    g_monitorApiAnswer = 1;
  } else {
    // The platform flag and the initialised mark outlive the reset, so a failed search is not
    // repeated and nt stays usable.
    uint8_t nt = g_MonitorApi.nt;
    g_MonitorApi = MonitorApi{};
    g_MonitorApi.initialised = 1;
    g_MonitorApi.nt = nt;
    g_monitorApiAnswer = 0;
  }
  return g_monitorApiAnswer;
}

BOOL GetMonitorInfoCompat(HMONITOR monitor, MONITORINFO* info) {
  if (g_MonitorApi.getMonitorInfoA) return g_MonitorApi.getMonitorInfoA(monitor, info);
  if (monitor != kPseudoMonitor || !info || info->cbSize < 40) return FALSE;
  info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &info->rcWork, 0);
  info->dwFlags = MONITORINFOF_PRIMARY;
  // 72 bytes are the 40 of the plain structure plus a 32-byte device name; a smaller buffer has no
  // room for the name.
  if (info->cbSize >= 72) std::strcpy(((MONITORINFOEXA*)info)->szDevice, "DISPLAY");
  return TRUE;
}

HMONITOR MonitorFromPointCompat(POINT point) {
  if (InitMonitorApi() && g_MonitorApi.monitorFromPoint)
    return g_MonitorApi.monitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  return kPseudoMonitor;
}
