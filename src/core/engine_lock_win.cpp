#include "core/engine_lock.h"
#include <windows.h>

static CRITICAL_SECTION g_engineLock;
static bool g_engineLockReady = false;

// Callers may take the lock before WinMain creates it (static set-up, unit
// tests); create it on first use so such calls are never on a dead section.
static void EnsureLock() {
  if (!g_engineLockReady) {
    InitializeCriticalSection(&g_engineLock);
    g_engineLockReady = true;
  }
}

void InitEngineLock() { EnsureLock(); }
void DeleteEngineLock() {
  if (g_engineLockReady) {
    DeleteCriticalSection(&g_engineLock);
    g_engineLockReady = false;
  }
}
void EngineLock() { EnsureLock(); EnterCriticalSection(&g_engineLock); }
void EngineUnlock() { LeaveCriticalSection(&g_engineLock); }
