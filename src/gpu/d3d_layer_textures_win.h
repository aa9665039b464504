// Layer textures: a textured layer's pixels cut into a grid of power-of-two
// tiles (with caps), staged through system memory into render-target
// textures; the single render-target tile of an E-mote layer; release, and
// the re-upload of every textured layer after a device reset.
#pragma once
#include <cstdint>

struct LayerImage;
struct ObjectNode;

// The values an upload reads, filled before each upload.
struct TextureUploadRequest {
  int32_t width, height;
  float pivotX, pivotY;
  uint8_t state;
  uint32_t widthCap, heightCap;
  const LayerImage* source;  // its pixels, read with the owner's width as stride
  LayerImage* owner;         // its tiles
};
extern TextureUploadRequest g_UploadRequest;

// Fills the request from the record (source = owner = record) and uploads
// into new tiles. 0, or -1 when the upload failed.
int RecreateLayerTextures(LayerImage* record, uint8_t state, uint32_t widthCap, uint32_t heightCap);
// keep 0 releases the owner's tiles and makes new ones; 1 uploads into the
// tiles it has. 0 or -1.
int UploadLayerTextures(int keep);
// Releases and clears all 256 texture slots. 0.
int ReleaseLayerTextures(LayerImage* record);
// Mode 1 releases, mode 2 re-uploads the tiles of every textured layer
// under the node (groups first). 0, or -1 when a re-upload failed.
int WalkLayerTextures(ObjectNode* node, int mode);
