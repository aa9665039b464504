// What the image commands ask of the floors above them, in one record: a
// window's cursor position and logical size for the layer information
// command. Only the program's wiring (app/engine_wiring.cpp) fills it; an
// empty entry is the safe default: no window answers.
#pragma once
#include <cstdint>

struct ImageHost {
  // Window w's cursor position and logical size; false when the window does
  // not exist.
  bool (*windowPoint)(int window, int32_t* cursorX, int32_t* cursorY, int32_t* width, int32_t* height);
};
extern ImageHost g_ImageHost;
