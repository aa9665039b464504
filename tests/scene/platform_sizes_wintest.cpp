// The structure sizes the engine hands to the platform, pinned for each
// Windows build: the 32-bit values are the ones the shipped program has
// always passed, the 64-bit ones what the same code passes in the twin. A
// size written as a number instead of sizeof shows up here as a mismatch
// in one of the two builds.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>
#include <commdlg.h>
#include <dsound.h>
#include "scene/layer_image.h"

namespace {

struct PinnedSize {
  const char* what;
  size_t size, i686, x86_64;
};

TEST(PlatformSizes, MatchThisBuildsArchitecture) {
  const PinnedSize table[] = {
      {"DSBUFFERDESC1 (sound buffers)", sizeof(DSBUFFERDESC1), 20, 24},
      {"STARTUPINFOA (restart)", sizeof(STARTUPINFOA), 68, 104},
      {"OPENFILENAME_SIZE_VERSION_400A (save dialog)", OPENFILENAME_SIZE_VERSION_400A, 76, 136},
      {"WAVEFORMATEX (sound format)", sizeof(WAVEFORMATEX), 18, 18},
      {"MEMORYSTATUS (memory variables)", sizeof(MEMORYSTATUS), 32, 56},
      {"OSVERSIONINFOA (version variable)", sizeof(OSVERSIONINFOA), 148, 148},
  };
  for (const PinnedSize& p : table)
    EXPECT_EQ(p.size, sizeof(void*) == 4 ? p.i686 : p.x86_64) << p.what;
}

// The stored layer record keeps its 32-bit layout in both builds; the
// 64-bit one writes no address bits into it.
TEST(PlatformSizes, StoredLayerRecordIsTheSameShape) {
  LayerImage r = {};
  r.width = 640;
  r.height = 480;
  uint32_t pixel = 0;
  r.pixels = &pixel;
  uint8_t out[kLayerRecordSize + 1];
  out[kLayerRecordSize] = 0xA5;
  EncodeLayerRecord(&r, out);
  EXPECT_EQ(out[kLayerRecordSize], 0xA5) << "the record wrote past its size";
  int32_t w, h;
  uint32_t stored;
  memcpy(&w, out + layer_offsets::kWidth, 4);
  memcpy(&h, out + layer_offsets::kWidth + 4, 4);
  memcpy(&stored, out + layer_offsets::kPixels, 4);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(stored, sizeof(void*) == 4 ? (uint32_t)(uintptr_t)&pixel : 0u);
}

}  // namespace
