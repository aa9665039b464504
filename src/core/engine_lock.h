// The one process-wide engine lock (recursive). It guards the sound command
// ring, thread status bytes, pause accounting, dropped files, the memory
// groups and log-file appends.
#pragma once

void InitEngineLock();
void DeleteEngineLock();
void EngineLock();
void EngineUnlock();

struct EngineLockGuard {
  EngineLockGuard() { EngineLock(); }
  ~EngineLockGuard() { EngineUnlock(); }
  EngineLockGuard(const EngineLockGuard&) = delete;
  EngineLockGuard& operator=(const EngineLockGuard&) = delete;
};
