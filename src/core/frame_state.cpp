/*
 * Defines the globals shared by the frame step and script commands, with their start values.
 */
#include "core/frame_state.h"

uint64_t g_FrameCounter = 0;
uint64_t g_RunnerPassCounter = 0;
uint64_t g_RerunRequest = 0;
int32_t g_FramesPerSecond = 60;
int32_t g_FrameSkipAllowed = 1;
uint32_t g_ScriptClocks[4] = {0, 0, 0, 0};
uint8_t g_MoviePlaying = 0;
uint8_t g_ForceDrawing = 0;
