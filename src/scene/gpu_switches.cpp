/*
 * Defines both switches in their off state, with no capture layer.
 */
#include "scene/gpu_switches.h"

uint8_t g_DrawToTarget = 0;
ObjectNode* g_CaptureLayer = nullptr;
