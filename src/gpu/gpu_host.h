// What the Direct3D side asks of the roof, in one record: the monitor
// rectangle the full-screen code keeps (left, top, width, height), read and
// written back when the adapter is chosen, the roof's request that the next
// frame re-create the device, and window 0's root layer, which the frame
// draws (its size, the back buffer's, is the screen geometry's). Only the program's
// wiring (app/engine_wiring.cpp) fills it; an empty entry is the safe
// default: the renderer keeps its own rectangle, nobody asks for a
// re-creation, and there is no window 0.
#pragma once
#include <cstdint>

struct ObjectNode;

struct GpuHost {
  // Copies the kept rectangle into rect; false when there is none to read.
  bool (*readMonitorRect)(int32_t rect[4]);
  void (*keepMonitorRect)(const int32_t rect[4]);
  // True once for each request; taking it clears it.
  bool (*takeDeviceResetRequest)();
  // The layer tree window 0 shows; null when none.
  ObjectNode* (*window0Root)();
};
extern GpuHost g_GpuHost;
