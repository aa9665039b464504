// The Direct3D work the layer and CG commands ask for. The commands build
// natively too, where no device exists: there GPU drawing is never on, and
// these report that nothing could be done.
#pragma once
#include <cstdint>

struct LayerImage;
struct ObjectNode;

// Uploads the layer's pixels as new texture tiles (caps 512 and 256) with
// the given state byte. 0, or -1 when the upload failed.
int UploadLayerTexturesForCommand(LayerImage* record, uint8_t state);
// One Direct3D frame at once.
void RenderFrameForCommand();
// The owner's tiles receive the source's pixels, read with the owner's
// width as stride. 0, or -1 when the upload failed.
int PasteSpriteGpu(const LayerImage* source, LayerImage* owner);
// The source layer drawn alone through Direct3D into the capture texture
// and read back into a new window-0-sized buffer of the target layer.
// 0, or -1 when the target's buffer could not be made.
int CaptureScreenToLayer(ObjectNode* source, ObjectNode* target);
// A character copied to another layer takes its tile along: the target's
// own tiles are released, the source is left with none (it would go on
// showing the character's last frame).
void MoveLayerTilesGpu(LayerImage* from, LayerImage* to);
