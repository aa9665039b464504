// The screen-saver preview inside this process: its window made a child of
// a window of ours from a program file with a preview in its appended
// block, and the picture it paints, read back from the screen: the bitmap
// at its own size at the top-left corner, black beyond it. A program whose
// preview is damaged paints black.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "app/screen_saver_win.h"
#include "core/engine_globals.h"
#include "core/sjis.h"
#include "files/appended_data.h"
#include "screen_capture_win.h"
#include "test_support.h"

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

// 30 × 10 (a row of 90 bytes, not a multiple of 4): the left half red, the
// right half blue, the bottom row of the file (the picture's last line)
// green.
std::vector<uint8_t> Preview() {
  const int w = 30, h = 10;
  std::vector<uint8_t> v(54 + w * 3 * h, 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, (uint32_t)v.size());
  Put32(v, 10, 54);
  Put32(v, 14, 40);
  Put32(v, 18, w);
  Put32(v, 22, h);
  v[26] = 1;
  v[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &v[54 + (y * w + x) * 3];
      if (y == 0)
        p[1] = 0xFF;
      else if (x < w / 2)
        p[2] = 0xFF;
      else
        p[0] = 0xFF;
    }
  return v;
}

// A stand-in program file: 0x200 bytes of program, then the appended
// block with the preview.
std::string WriteSaverFile(const TempDir& dir, const std::vector<uint8_t>& preview) {
  std::vector<uint8_t> file(0x200 + 16, 0);
  std::memcpy(&file[0x200], "KZER", 4);
  Put32(file, 0x204, 16 + (uint32_t)preview.size());
  Put32(file, 0x208, (uint32_t)preview.size());
  file.insert(file.end(), preview.begin(), preview.end());
  std::string path = dir.Join("saver.scr");
  EXPECT_TRUE(WriteFileBytes(path, std::string(file.begin(), file.end())));
  return path;
}

Capture ShowPreview(const std::string& program) {
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, program.c_str());
  g_AppendedBuildSize = 0x200;
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 40, 40, 120, 90, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(host, nullptr);
  EXPECT_EQ(CreateScreenSaverPreview(host), 0);
  HWND child = FindWindowExA(host, nullptr, "QUELIXScreenSaver", nullptr);
  EXPECT_NE(child, nullptr);
  Capture shot;
  if (child) {
    RECT cr;
    GetClientRect(child, &cr);
    EXPECT_EQ(cr.right, 120);
    EXPECT_EQ(cr.bottom, 90);
    for (int i = 0; i < 50; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      UpdateWindow(child);
      Sleep(10);
    }
    shot = CaptureClientSurface(child);
    DestroyWindow(child);
    // The preview's end posts the quit that ends its loop; take it away.
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }
  DestroyWindow(host);
  g_ProgramPath[0] = 0;
  g_AppendedBuildSize = 0;
  return shot;
}

TEST(ScreenSaverPreview, PaintsTheBitmapAtItsSizeAtTheTopLeft) {
  TempDir dir;
  Capture shot = ShowPreview(WriteSaverFile(dir, Preview()));
  SaveBmp(shot, BinaryDir() + "/test-results/screen_saver_preview_inprocess.bmp");
  ASSERT_EQ(shot.width, 120);
  ASSERT_EQ(shot.height, 90);
  auto at = [&](int x, int y) { return shot.rgb[y * shot.width + x]; };
  EXPECT_EQ(at(2, 2), 0xFF0000u);
  EXPECT_EQ(at(14, 8), 0xFF0000u);
  EXPECT_EQ(at(15, 2), 0x0000FFu);
  EXPECT_EQ(at(29, 8), 0x0000FFu);
  EXPECT_EQ(at(29, 9), 0x00FF00u);  // the file's first row is the bottom line
  EXPECT_EQ(at(0, 9), 0x00FF00u);
  EXPECT_EQ(at(30, 2), 0x000000u);
  EXPECT_EQ(at(2, 10), 0x000000u);
  EXPECT_EQ(at(100, 80), 0x000000u);
}

TEST(ScreenSaverPreview, DamagedPreviewPaintsBlack) {
  TempDir dir;
  std::vector<uint8_t> bad = Preview();
  Put32(bad, 22, 1000);  // more rows than the file holds
  Capture shot = ShowPreview(WriteSaverFile(dir, bad));
  ASSERT_EQ(shot.width, 120);
  for (uint32_t p : shot.rgb) ASSERT_EQ(p, 0u);
}

}  // namespace
