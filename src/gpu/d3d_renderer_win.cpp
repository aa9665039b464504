// The Direct3D device and its fixed resources.
#include "gpu/d3d_renderer_win.h"

D3DRenderer g_D3DRenderer = {};

int InitD3D() { return 1; }
int ReleaseD3DResources() { return 0; }
void ReleaseRenderTextures() {}
