// What the ground asks of the floors above it, in one record: the running
// script's position for reports, the modal boxes, the system cursor, the
// inactive pause's news, the pacing's time, and the program's main window
// and instance, which every floor's Windows code hands to the system. Only
// the program's wiring (app/engine_wiring.cpp) fills it; an empty entry is
// the safe default, and every caller does without it (a report goes to the
// log alone, the cursor request is only cleared, nobody hears of the pause,
// a box has no owner window).
#pragma once
#include <cstdint>

// The Win32 handle types by their tags (HWND is HWND__*, HINSTANCE is
// HINSTANCE__*), so that this header stays free of <windows.h>.
struct HWND__;
struct HINSTANCE__;

// Where the running script stands: true with the file name and source line
// when there is a current instruction.
typedef bool (*ScriptPositionFn)(const char** file, int32_t* line);
// The dialog presenter receives the final text and the code being reported;
// the box presenter MessageBoxA's arguments and returns its answer.
typedef void (*ErrorDialogPresenter)(const char* caption, const char* text, uint32_t code);
typedef int (*MessageBoxPresenter)(const char* caption, const char* text, uint32_t type);

struct CoreHost {
  ScriptPositionFn scriptPosition;
  ErrorDialogPresenter errorDialog;
  MessageBoxPresenter messageBox;
  // The system's show/hide of the cursor.
  void (*showSystemCursor)(bool show);
  // The inactive pause holds now or not (on each change), and whether the
  // scripts keep running while inactive (on every update).
  void (*inactivePauseChanged)(bool paused);
  void (*keepRunningChanged)(uint8_t keepRunning);
  // Once per pacing: the milliseconds since the previous pacing began.
  void (*pacingElapsed)(uint32_t elapsedMs);
  // The yield while the threaded pacing waits for the window procedure.
  void (*pacingYield)();
  // The early frame's sleep to its deadline (the program's frame step:
  // without a frame thread it also learns there whether a message came
  // meanwhile); when empty, and always on the tests' settable clock, a
  // plain sleep.
  void (*pacingSleep)(uint32_t ms);
  // The main window (null before it is made and after it is destroyed) and
  // whether window 0 stands (a box is owned by it only then); the program's
  // instance (null: the caller takes its own module's).
  HWND__* (*mainWindow)();
  bool (*mainWindowStands)();
  HINSTANCE__* (*instance)();
};
extern CoreHost g_CoreHost;
