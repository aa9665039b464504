// The Direct3D frame: window 0's textured and E-mote layers drawn into the
// back buffer and read back into the capture layer's pixels; the device
// test and full re-creation on a lost or reset device; the read-back, the
// clear and the E-mote hand-overs the frame makes.
#pragma once
#include <d3d9.h>
#include <cstdint>

struct ObjectNode;
struct LayerImage;

// Draws and reads back when DrawToTarget is on or a capture layer is set. 0.
int RenderFrameD3D();
// Releases everything and runs the whole device set-up again, then uploads
// every textured layer under window 0's root again and makes every E-mote
// character again over the new device. 0, or -1 after the fall-back to CPU
// drawing (nothing of Direct3D is left then).
int ResetDeviceD3D();
// Clears the current target to 0x00000000. 0.
int ClearTargetD3D();
// Draws the textured children of a group (groups first). 0, or -1 when a
// mask or second-layer path cannot be resolved.
int RenderLayerTreeD3D(ObjectNode* group);
// Copies width × height pixels of the render-target surface into the
// destination (stride width × 4) through the read-back surface, colour
// turned from premultiplied (as the sprites leave it) to straight (as layer
// images hold it). 0, or -1 when nothing was copied (the destination is left
// as it was).
int ReadBackRenderTarget(IDirect3DSurface9* source, uint32_t* destination, int32_t width, int32_t height);
