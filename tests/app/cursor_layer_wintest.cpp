// Cursors made from a layer's image on Win32: a layer of the asked size
// gives a cursor (its mask zeroed, so the image's alpha alone shapes it);
// one of another size gives the "CURSOR ERR." box and no cursor.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/cursor_win.h"
#include "core/test_log.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "test_env.h"
#include "layer_builders.h"
#include "test_support.h"

namespace {

// Every third pixel opaque red, the rest clear.
uint32_t EveryThirdRed(size_t k) { return k % 3 == 0 ? 0xFFFF0000u : 0x00000000u; }

TEST(CursorLayer, MadeFromALayerOfTheCursorSize) {
  TempDir dir;
  std::string log = dir.Join("boxes.txt");
  SetTestEnv("KZ_TEST_LOG", log.c_str());
  TestLogReset();
  ASSERT_EQ(CreateStandingNodes(), 0);
  ObjectNode* good = MakeLayer("W0/good", 32, 32, PatternFill(EveryThirdRed));
  ObjectNode* bad = MakeLayer("W0/bad", 31, 32, PatternFill(EveryThirdRed));
  ASSERT_NE(good, nullptr);
  ASSERT_NE(bad, nullptr);
  HCURSOR cursor = MakeCursorFromLayer(nullptr, good, 32, 32, 3, 4);
  ASSERT_NE(cursor, nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo((HICON)cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 3u);
  EXPECT_EQ(info.yHotspot, 4u);
  // The mask holds no stray bits.
  BYTE mask[32 * 4] = {};
  BITMAP bm = {};
  GetObject(info.hbmMask, sizeof bm, &bm);
  LONG got = GetBitmapBits(info.hbmMask, sizeof mask, mask);
  EXPECT_GT(got, 0);
  for (LONG k = 0; k < got; ++k) EXPECT_EQ(mask[k], 0) << k;
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DestroyCursor(cursor);
  EXPECT_EQ(MakeCursorFromLayer(nullptr, bad, 32, 32, 0, 0), nullptr);
  SetTestEnv("KZ_TEST_LOG", "");
  TestLogReset();
  auto recs = ReadTestLog(log);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].kind, "msgbox");
  EXPECT_EQ(recs[0].text, "CURSOR ERR.\r\nレイヤサイズが 32x32 ではありません。");
  DestroyObjectTrees();
}

}  // namespace
