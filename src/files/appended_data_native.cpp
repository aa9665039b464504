// Native stand-in of the resource read: the value a test chooses.
#include "files/appended_data.h"

uint32_t g_NativeBuildSizeResource = kPlainBuildSize;

uint32_t ReadBuildSizeResource() { return g_NativeBuildSizeResource; }
