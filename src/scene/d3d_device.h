// The Direct3D 9 side of the renderer.
#pragma once

// 0 ready; 1 not available (the caller falls back to CPU drawing with a
// message); -1 failed after its report.
int InitD3D();
void ReleaseD3DResources();
