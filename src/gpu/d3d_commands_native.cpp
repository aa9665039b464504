// The commands' Direct3D work where no Direct3D exists: nothing is drawn.
#include "gpu/d3d_commands.h"

int UploadLayerTexturesForCommand(LayerImage*, uint8_t) { return -1; }
void RenderFrameForCommand() {}
int PasteSpriteGpu(const LayerImage*, LayerImage*) { return -1; }
int CaptureScreenToLayer(ObjectNode*, ObjectNode*) { return 0; }
// No tiles exist without a device: there is nothing to move.
void MoveLayerTilesGpu(LayerImage*, LayerImage*) {}
