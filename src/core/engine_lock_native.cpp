/*
 * Implements the engine lock with a static recursive mutex that needs no set-up.
 */
#include "core/engine_lock.h"
#include <mutex>

static std::recursive_mutex g_engineLock;

void InitEngineLock() {}
void DeleteEngineLock() {}
void EngineLock() { g_engineLock.lock(); }
void EngineUnlock() { g_engineLock.unlock(); }
