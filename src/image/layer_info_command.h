// Three layer script commands: deleting a layer or a group with everything
// below it (command slot 3), answering one question about a layer into an
// output variable (slot 4), and computing a screen position and scale from
// two arrays of placement values (slot 61).
#pragma once
#include "image/image_host.h"
#include <cstdint>

struct ObjectNode;

constexpr int kLayerDeleteSlot = 3;
constexpr int kLayerInfoSlot = 4;
constexpr int kLayerScreenPosSlot = 61;

// Handler protocol: 0 go on, -1 end the thread's turn.
int CmdLayerDelete();
int CmdLayerInfo();
int CmdLayerScreenPos();

// The pixel of the layer under (x, y) of its window's logical coordinates:
// mode 1 colour 0xRRGGBB, mode 2 alpha, otherwise the word 0xAARRGGBB as a
// signed number; -1 for a null node, a point outside the layer or a layer
// without pixels.
int32_t ReadLayerPixel(const ObjectNode* node, int32_t x, int32_t y, int mode);

struct LayerGeometry {
  double screenX, screenY, scaleX, scaleY;
};
// The placement arithmetic on the integer array P and the float array F
// (variable numbers; elements read as the element getters read them).
LayerGeometry ComputeLayerGeometry(uint32_t p, uint32_t f);

// A window's cursor position and size come through g_ImageHost.windowPoint
// (image/image_host.h).
