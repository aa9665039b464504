// Drawing one layer's texture tiles through Direct3D (the Direct3D frame and
// the CG command's capture call it), and the vertex record they use.
#pragma once
#include <cstdint>

struct LayerImage;

// The only vertex layout: pre-transformed position, colour and eight pairs
// of texture coordinates (only pair 0 is written).
struct SpriteVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float uv[8][2];
};
static_assert(sizeof(SpriteVertex) == 84, "the vertex stride is 84 bytes");

// Draws every tile of the layer into the current target with the states of
// its blend mode; a mask layer (with softness above 0) or a second layer
// switches to an effect pass. opacityOn 0 draws with opacity 0. 0, or -1
// after a failed render state, texture binding or draw call.
int DrawSpriteD3D(const LayerImage* layer, const LayerImage* mask, const LayerImage* second,
                  int opacityOn, int blendMode);

void SetQuadVertex(SpriteVertex* v, uint32_t colour, float x, float y, float z, float u, float tv);
// Adds (x, y, z) to the positions of the four vertices.
void TranslateQuadD3D(SpriteVertex* quad, float x, float y, float z);
