// The record of one engine window (window 0 is the main window, 1..3 sub
// windows made by the window command). The roof owns the records and the
// windows (app/engine_windows_win.h); the type sits here because the
// presentation of each window's frame reads and keeps its fields.
#pragma once
#include <windows.h>
#include <cstdint>
#include "core/dirty_rect.h"

struct ObjectNode;
struct LayerImage;

constexpr int kEngineWindowCount = 4;
constexpr int kWindowTitleSize = 263;

struct EngineWindow {
  int32_t index;
  int32_t x, y;
  int32_t width, height;  // logical client size
  int32_t opacity;
  uint8_t shown;
  uint8_t classRegistered;
  uint8_t state;  // 0 scripts decide on close, 1 normal (ask), 2 closing, 3 closing a sub window
  uint8_t maximiseAllowed;
  uint8_t minimiseAllowed;
  char title[kWindowTitleSize];
  ObjectNode* rootLayer;
  LayerImage* frameBuffer;  // sized like the window; reset with the dirty regions
  char menuPath[256];
  int32_t needsPresent;
  RECT windowRect;
  HWND hwnd;
  uint8_t active;
  int32_t cursorX, cursorY;
  uint8_t outsideX, outsideY;
  uint8_t cursorBytes[3];
  uint8_t cursorRequest;
  int32_t cursorWord;
  BITMAPINFO bitmapInfo;
  // What the frames drew since the window was last presented (frame
  // coordinates): the end-of-frame reset empties the draw rectangle before
  // the paint arrives, so the paint shows this one.
  DirtyRect presentRect;
};
