// A script draws: it loads a picture from a pack into a layer and moves it
// once; held still afterwards, the window shows exactly the frame the
// compositor drew (black where no layer is, the picture at its new place).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "files/pack_writer.h"
#include "e2e_live_win.h"
#include "image/image_fixtures.h"
#include "scene/drawing_seams.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

const char kScript[] = R"(config width=320 height=240 show=1 title="present" images=1,2,3,4,5,6
vars 1100
command 13 EXIT (restart 0 0)
command 104 WAIT (frames 0 0) (ms 0 0)
script 0 "present.kzs"
label SYSTEM_START
layer name="pic", file="cg/pic.bmp", z=1, x=100, y=50
wait 30
layer name="pic", x+=10
wait 100000
)";

// The client area as the screen shows it, 0x00RRGGBB.
std::vector<uint32_t> Capture(HWND w, int32_t width, int32_t height) {
  std::vector<uint32_t> out;
  POINT o = {0, 0};
  RECT client;
  if (!GetClientRect(w, &client) || client.right != width || client.bottom != height || !ClientToScreen(w, &o))
    return out;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof bi.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, width, height, screen, o.x, o.y, SRCCOPY);
    GdiFlush();
    out.assign((const uint32_t*)bits, (const uint32_t*)bits + (size_t)width * height);
    for (uint32_t& v : out) v &= 0xFFFFFFu;
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}


TEST(SceneScript, TheWindowShowsTheLayersAScriptDrewAndMoved) {
  const int32_t pw = 80, ph = 60;
  BmpRecipe bmp;
  bmp.width = pw, bmp.height = ph;
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) bmp.values.push_back(SeamPicturePixel(x, y, 21));
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(kScript, {PackEntry("cg\\pic.bmp", MakeBmp(bmp), 1)}),
                        RunOptions().Env({{"KZ_TEST_HOLD_FRAME", "90"}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  // The frame the compositor must have drawn: black, and the picture at
  // (110, 50) after its move.
  std::vector<uint32_t> want(320 * 240, 0);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) want[(size_t)(50 + y) * 320 + 110 + x] = bmp.values[(size_t)y * pw + x] & 0xFFFFFFu;
  std::vector<uint32_t> shown;
  for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 8000; Sleep(50)) {
    shown = Capture(w, 320, 240);
    if (shown == want) break;
  }
  ASSERT_EQ(shown.size(), want.size()) << "client area of another size";
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += shown[i] != want[i];
  EXPECT_EQ(differ, 0u) << "pixels that differ from the frame";
  // The engine's own account of the frame agrees.
  unsigned crc = 0;
  int width = 0, height = 0;
  run.WaitForLog(
      [&](const std::vector<TestLogRecord>& log) {
        auto frames = RecordsOfKind(log, "frame");
        if (!frames.empty()) std::sscanf(frames[0].text.c_str(), "crc=%X width=%d height=%d", &crc, &width, &height);
        return width != 0;
      },
      5000);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(crc, Crc32(want.data(), want.size() * 4));
  ASSERT_TRUE(run.Close(10000));
  auto boxes = run.Records().Of("msgbox");
  EXPECT_TRUE(boxes.empty()) << DescribeRecords(boxes);
}

}  // namespace
