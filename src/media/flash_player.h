// Flash movies in a child window of the engine's class "kz_fls", hosting
// the Shockwave Flash control through ATL: the one Flash state, the three
// script commands (CmdFlashOpen 22, CmdFlashClose 23, CmdFlashInfo 24) and
// the shutdown's release. The window and the control are reached through a
// back-end table (flash_host_win.cpp in the program; the native build has
// no windows to host one in).
#pragma once
#include <cstdint>
#include "core/engine_globals.h"
#include "media/movie_geometry.h"

constexpr int kFlashOpenSlot = 22;
constexpr int kFlashCloseSlot = 23;
constexpr int kFlashInfoSlot = 24;

struct FlashState {
  char fileName[kPathMax + 1];
  uint8_t open;
  int64_t x, y, width, height;  // logical screen
  int32_t totalFrames;           // reported at creation
  int64_t keptValue;             // argument 6 of the open command
};
extern FlashState g_FlashState;

struct FlashBackend {
  // The child window at the client rectangle: 1 made and shown, 0 failed.
  int (*createWindow)(MovieWindowRect rect);
  void (*moveWindow)(MovieWindowRect rect);
  void (*destroyWindow)();
  // The control in the window for the movie at path (Shift-JIS): its total
  // frames, or 0 when it could not be made.
  int32_t (*createControl)(const char* path);
  void (*releaseControl)();
  bool (*hasControl)();
  int32_t (*currentFrame)();
  int (*isPlaying)();
  // The movie's variable as text: 0 and the text in out (size bytes), or -1
  // when it cannot be read.
  int (*getVariable)(const char* name, char* out, size_t size);
};
extern const FlashBackend* g_FlashBackend;
extern const FlashBackend kPlatformFlashBackend;

int CmdFlashOpen();
int CmdFlashClose();
int CmdFlashInfo();

// The movie's variable as an integer: its text's leading decimal number.
// Not readable: the box naming the variable, and 0; no control: 0.
int64_t GetFlashVariable(const char* name);
// The main window changed size: the Flash window follows its rectangle.
void MoveFlashWindow();
// Shutdown: the control is released and the window destroyed.
void CloseFlash();
