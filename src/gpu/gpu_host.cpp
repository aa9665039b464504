/*
 * Holds the single hook table the renderer calls through.
 */
#include "gpu/gpu_host.h"

// All entries are null before any constructor runs.
GpuHost g_GpuHost = {};
