// The switches that connect the layer command, the frame step and the
// Direct3D renderer: drawing into a render target, and the capture layer
// into whose pixels each Direct3D frame is copied.
#pragma once
#include <cstdint>

struct ObjectNode;

// While set, window 0 is not composed by the CPU and moving a layer marks
// nothing dirty.
extern uint8_t g_DrawToTarget;
// Set and cleared by the layer command (argument 26); null when none.
extern ObjectNode* g_CaptureLayer;
