// A window's shape from a layer through the real region the system keeps:
// GetWindowRgn after the shape is set, judged pixel by pixel against the
// layer (non-black pixels inside, black ones outside), at one pixel, all
// black, and for layers that need thousands of row runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <vector>
#include "app/window_commands_win.h"
#include "scene/layer_image.h"

namespace {

struct ShapeCase {
  const char* what;
  int32_t w, h;
  uint32_t (*pixel)(int32_t x, int32_t y);
  int regionKind;  // what GetRgnBox says of the region: NULLREGION, SIMPLEREGION, COMPLEXREGION
};

TEST(WindowShape, RegionFollowsTheLayerAtEverySize) {
  const ShapeCase cases[] = {
      {"one pixel", 1, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; }, SIMPLEREGION},
      {"all black", 40, 30, [](int32_t, int32_t) { return 0xFF000000u; }, NULLREGION},
      {"opaque 2100 rows", 48, 2100, [](int32_t, int32_t) { return 0xFF808080u; }, SIMPLEREGION},
      {"opaque 8192 rows", 16, 8192, [](int32_t, int32_t) { return 0xFF000001u; }, SIMPLEREGION},
      // Runs that move every row: over 2,000 that cannot be merged.
      {"2400 changing rows", 12, 2400,
       [](int32_t x, int32_t y) { return (x + y) % 3 ? 0xFFFFFFFFu : 0xFF000000u; }, COMPLEXREGION},
      // A frame around a black hole.
      {"ring", 30, 2050,
       [](int32_t x, int32_t y) { return x > 5 && x < 20 && y > 10 && y < 2000 ? 0xFF000000u : 0xFF00FF00u; },
       COMPLEXREGION},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = CreateWindowExA(0, "STATIC", "shape", WS_POPUP, 0, 0, c.w, c.h, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    // An earlier region that a failure would leave in place.
    SetWindowRgn(w, CreateRectRgn(0, 0, 1, 1), FALSE);
    std::vector<uint32_t> pixels((size_t)c.w * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) pixels[(size_t)y * c.w + x] = c.pixel(x, y) & 0x00FFFFFFu;
    LayerImage* image = (LayerImage*)std::calloc(1, sizeof(LayerImage));
    ASSERT_NE(image, nullptr);
    image->width = image->bufferWidth = c.w;
    image->height = image->bufferHeight = c.h;
    image->pixels = pixels.data();
    EXPECT_EQ(SetWindowShapeFromLayer(w, image), 0);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(w, region);
    EXPECT_EQ(kind, c.regionKind);
    RECT box = {};
    GetRgnBox(region, &box);
    if (c.regionKind == SIMPLEREGION) {
      EXPECT_EQ(box.left, 0);
      EXPECT_EQ(box.top, 0);
      EXPECT_EQ(box.right, c.w);
      EXPECT_EQ(box.bottom, c.h);
    }
    int wrong = 0;
    for (int32_t y = 0; y < c.h && wrong < 5; ++y)
      for (int32_t x = 0; x < c.w && wrong < 5; ++x) {
        bool inside = PtInRegion(region, x, y) != 0, shaped = (pixels[(size_t)y * c.w + x] & 0xFFFFFF) != 0;
        if (inside != shaped) {
          ADD_FAILURE() << "pixel " << x << "," << y << (shaped ? " is outside" : " is inside");
          ++wrong;
        }
      }
    DeleteObject(region);
    std::free(image);
    DestroyWindow(w);
  }
  DeleteShapeDib();
}

}  // namespace
