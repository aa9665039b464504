// What the script machine asks of the floors above it, in one record: the
// message buffers of the text floor, the key states' writes, the window's
// cursor and presentation, the engine settings' window side, the inactive
// pause's wait, the developer's corner check and the soak's process
// counters. Only the program's wiring (app/engine_wiring.cpp) fills it; an
// empty entry is the safe default and every caller does without it (the
// message buffers read empty, the gate passes straight through, no corner
// check, the cursor stays where it is).
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;

// The presentation of window 0 the cursor placement maps through: offset
// and size of the picture in the client area, and the logical size.
struct PresentationGeometry {
  int32_t offsetX, offsetY, width, height, logicalW, logicalH;
};

struct CursorPlatform {
  // Moves the cursor to a client position of window 0; a coordinate whose
  // flag is false stays where the cursor is.
  void (*moveToClient)(int32_t x, int32_t y, bool haveX, bool haveY);
  // Sets a standard shape (1 I-beam .. 13 help, other values the arrow) as
  // the main window's class cursor and the current cursor.
  void (*setStandard)(int64_t shape);
  // Makes a cursor from the layer's image with the hotspot and sets it the
  // same way; 0, or -1 when no cursor was made (the old one stays).
  int (*setFromLayer)(ObjectNode* layer, int32_t hotspotX, int32_t hotspotY);
};

struct EngineSettingsPlatform {
  // Whether window 0 is the active window.
  bool (*mainWindowActive)();
  // Makes (w, h) the logical screen size (both positive).
  void (*setLogicalSize)(int32_t width, int32_t height);
};

// What the soak records sample.
struct ProcessCounters {
  uint64_t privateBytes;
  uint32_t handles;
};

struct VmHost {
  // The message buffers (system variables 122 chars, 123 codes): read,
  // written, and the text stream's pending reset carried out.
  const char* (*messageBufferText)(uint32_t id);
  void (*messageBufferWrite)(uint32_t id, const char* text, size_t length);
  void (*resetTextStream)();
  // A script's write to a key state or hold counter (declare_assign.h's kinds).
  void (*inputVariableWrite)(int kind, int32_t index, int64_t value);
  // Called by PausedCommandGate while the inactive pause lasts; non-zero
  // when the engine should stop.
  int (*pausedGateWait)();
  // Developer diagnostics: the cursor in screen coordinates (false when
  // unknown) and the stop question.
  bool (*cursorPosition)(int32_t* x, int32_t* y);
  bool (*cornerStopQuestion)();
  // A RETURN with no call to return to ends its thread through this.
  void (*endThread)(ObjectNode* node);
  PresentationGeometry (*presentationGeometry)();
  CursorPlatform cursor;
  EngineSettingsPlatform settings;
  void (*readProcessCounters)(ProcessCounters* out);
};
extern VmHost g_VmHost;
