// What the Direct3D side asks of the roof, in one record: the monitor
// rectangle the full-screen code keeps (left, top, width, height), read and
// written back when the adapter is chosen, the roof's request that the next
// frame re-create the device, and window 0's logical size and root layer,
// which the device's back buffer and the frame draw. Only the program's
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
  // Window 0's logical client size; false while there is no window 0.
  bool (*window0Size)(int32_t* width, int32_t* height);
  // The layer tree window 0 shows; null when none.
  ObjectNode* (*window0Root)();
};
extern GpuHost g_GpuHost;
