// The Direct3D renderer is not built yet: report it unavailable so that
// start-up falls back to CPU drawing.
#include "scene/d3d_device.h"

int InitD3D() { return 1; }
void ReleaseD3DResources() {}
