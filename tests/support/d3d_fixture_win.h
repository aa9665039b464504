// Fixture of the Direct3D tests: window 0 as a never-shown popup with its
// record, the layer tree under W0 with a root of window 0's size, GPU
// drawing on and the renderer set up; textured layers made from pixel
// patterns; the capture layer; PNG output of pictures into the test results.
// It stands in for the roof in the host entries the renderer asks of it
// (the main window, window 0's root, the device-reset request), so that the
// Direct3D floor's tests run without the roof's windows.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "core/startup_state.h"
#include "core/user_settings.h"
#include "gpu/d3d_frame_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_renderer_win.h"
#include "scene/engine_window_win.h"
#include "scene/blend_tables.h"
#include "scene/gpu_switches.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "test_support.h"

namespace gpu_test {

// Writes 0xAARRGGBB pixels (rows top-down) as an RGBA PNG; opaque writes
// every alpha as 255 (the colour the comparisons judge).
bool SavePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, bool opaque = true);
// Where a test keeps its pictures (the build tree's test results).
std::string ResultPath(const std::string& name);

// What the sprite drawing puts on the target for one layer, worked out in
// software: every tile's quad with the drawing's geometry (position, scale,
// the turn about the pivot, the sub-pixel texture offset), sampled
// bilinearly from the tile as uploaded (transparent black beyond the image,
// clamped at the tile's edge), into a window-sized canvas that is
// transparent elsewhere. partial marks pixels whose sampled alpha lies
// strictly between the layer's own alpha values at full and no cover (the
// edges of the image).
struct SampledLayer {
  std::vector<uint32_t> canvas;
  std::vector<uint8_t> edge;
};
SampledLayer SampleLayer(const LayerImage* layer, int32_t width, int32_t height);

// Per-channel comparison of colour (alpha is left out: the target's alpha
// is blended by the blend states, the CPU frame's alpha by its kernels).
// Pixels marked in loose get the loose tolerance. Describes the worst
// pixel on failure.
::testing::AssertionResult ColoursWithin(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                         int32_t width, int tolerance, const std::vector<uint8_t>* loose = nullptr,
                                         int looseTolerance = 255);

class D3DFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 640, kH = 360;
  void SetUp() override;
  void TearDown() override;
  // The renderer set up as start-up does it; 0 when ready.
  int StartRenderer();
  // A leaf under W0 with the pixels the pattern gives for (x, y).
  LayerImage* Leaf(const char* name, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h,
                   uint32_t (*pattern)(int32_t x, int32_t y));
  // The same, uploaded as texture tiles (caps 512 and 256).
  LayerImage* Textured(const char* name, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h,
                       uint32_t (*pattern)(int32_t x, int32_t y));
  // A window-sized capture layer on top, filled with a marker.
  LayerImage* CaptureLayer();
  std::vector<uint32_t> Pixels(const LayerImage* r) const;
  // The texts of the message boxes shown so far.
  std::vector<std::string> Boxes() const;

  ObjectNode* w0 = nullptr;
  ObjectNode* captureNode = nullptr;
  EngineWindow window = {};
  HWND hwnd = nullptr;
  uint8_t forceReset = 0;
  TempDir dir;
  std::string boxes;
};

}  // namespace gpu_test
