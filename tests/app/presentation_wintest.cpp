// The paint request and the paint of a real window: what a frame drew is
// shown by the paint that comes after the end-of-frame reset has emptied the
// draw rectangle, and pixels the frames did not draw are not copied.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <vector>
#include "app/engine_windows_win.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include "scene/presentation_win.h"
#include "screen_capture_win.h"

namespace {

constexpr int32_t kW = 64, kH = 48;
EngineWindow* g_record = nullptr;

LRESULT CALLBACK TestWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT && g_record) {
    PaintWindow(g_record, w);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(w, msg, wp, lp);
}

class Presentation : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qx_present_test";
    RegisterClassA(&wc);
    std::memset(&frame_, 0, sizeof frame_);
    pixels_.assign((size_t)kW * (kH + 1) + 1, 0);
    frame_.width = frame_.bufferWidth = kW;
    frame_.height = frame_.bufferHeight = kH;
    frame_.visible = 1;
    frame_.pixels = frame_.ownedBuffer = pixels_.data();
    frame_.drawRect = EmptyDirtyRect();
    std::memset(&root_, 0, sizeof root_);
    root_.group = 1;
    root_.extension = &frame_;
    std::memset(&buffer_, 0, sizeof buffer_);
    InitEngineWindow(&record_, 1);  // a sub window: shown at its own size
    record_.width = kW;
    record_.height = kH;
    record_.shown = 1;
    record_.rootLayer = &root_;
    record_.frameBuffer = &buffer_;
    InitWindowBitmapHeader(&record_);
    g_record = &record_;
    record_.hwnd = CreateWindowExA(0, "qx_present_test", "", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(record_.hwnd, nullptr);
    ShowWindow(record_.hwnd, SW_SHOWNOACTIVATE);
    Pump();
  }
  void TearDown() override {
    g_record = nullptr;
    if (record_.hwnd) DestroyWindow(record_.hwnd);
  }
  static void Pump() {
    MSG msg;
    for (int i = 0; i < 5; ++i) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
  }
  // What the compositor leaves after drawing: pixels, draw rectangle and
  // needs-redraw flag of the root.
  void Draw(const RECT& area, uint32_t colour) {
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) pixels_[(size_t)y * kW + x] = colour;
    frame_.needsRedraw = 1;
    DirtyRect d = {area.left, area.top, area.right - 1, area.bottom - 1};
    UnionRect(d);
  }
  void UnionRect(const DirtyRect& d) {
    frame_.dirtyRect = d;
    UnionDrawRect(&frame_);
  }
  // The end of the frame: paint requests, then the reset; the paint itself
  // arrives with the next messages.
  void EndFrame() {
    EXPECT_EQ(RequestWindowPaint(&record_), 0);
    ResetRecordDirtyState(&frame_);
    Pump();
  }
  std::vector<uint32_t> Shown() {
    Capture c = CaptureClientSurface(record_.hwnd);
    if (c.width != kW || c.height != kH) return std::vector<uint32_t>((size_t)kW * kH, 0xFFFFFFFFu);
    return c.rgb;
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)y * kW + x]; }

  LayerImage frame_, buffer_;
  std::vector<uint32_t> pixels_;
  ObjectNode root_;
  EngineWindow record_;
};

TEST_F(Presentation, ThePaintAfterTheResetShowsWhatTheFrameDrew) {
  Draw(RECT{0, 0, kW, kH}, 0x00102030);
  EndFrame();
  auto shown = Shown();
  EXPECT_EQ(At(shown, 0, 0), 0x102030u);
  EXPECT_EQ(At(shown, kW - 1, kH - 1), 0x102030u);

  // A partial change: shown where drawn, the rest as before; afterwards the
  // present rectangle is empty again.
  Draw(RECT{10, 5, 20, 47}, 0x00A0B0C0);
  EndFrame();
  shown = Shown();
  EXPECT_EQ(At(shown, 10, 5), 0xA0B0C0u);
  EXPECT_EQ(At(shown, 19, 46), 0xA0B0C0u);
  EXPECT_EQ(At(shown, 9, 5), 0x102030u);
  EXPECT_EQ(At(shown, 20, 46), 0x102030u);
  EXPECT_TRUE(IsEmptyDirtyRect(record_.presentRect));
  EXPECT_EQ(record_.needsPresent, 0);
}

TEST_F(Presentation, PixelsNoFrameDrewAreNotCopied) {
  Draw(RECT{0, 0, kW, kH}, 0x00102030);
  EndFrame();
  // Changed without a mark (nothing was recomposed): a frame without
  // needs-redraw asks for no paint, so the window keeps its picture.
  for (auto& p : pixels_) p = 0x00FFFFFF;
  EndFrame();
  EXPECT_EQ(At(Shown(), 30, 30), 0x102030u);
  // A mark of a small part shows only that part of the new pixels.
  frame_.needsRedraw = 1;
  UnionRect(DirtyRect{30, 30, 30, 30});
  EndFrame();
  auto shown = Shown();
  EXPECT_EQ(At(shown, 30, 30), 0xFFFFFFu);
  EXPECT_EQ(At(shown, 31, 30), 0x102030u);
}

TEST_F(Presentation, ABlankWindowIsPaintedBlack) {
  Draw(RECT{0, 0, kW, kH}, 0x00102030);
  EndFrame();
  frame_.visible = 0;  // an invisible root layer
  EndFrame();
  auto shown = Shown();
  EXPECT_EQ(At(shown, 0, 0), 0u);
  EXPECT_EQ(At(shown, kW - 1, kH - 1), 0u);
}

}  // namespace
