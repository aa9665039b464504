// The engine's side of TheoraLib's callbacks for the library's own tests:
// one movie image (held here, or borrowed from elsewhere, e.g. a mapped
// file), the frame buffer the library draws into with the sizes it asked
// for, and a fixture base that binds the library around each test.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include "media/theora_library.h"

struct TheoraTestHost {
  std::vector<uint8_t> image;
  const uint8_t* data = nullptr;  // a borrowed image; the held one when null
  size_t size = 0;
  std::vector<uint8_t> frame;
  int32_t width = 0, height = 0;
  int rows = 0;  // rows handed out
  std::vector<std::pair<int32_t, int32_t>> resizes;
  const uint8_t* Bytes() const { return data ? data : image.data(); }
  size_t Size() const { return data ? size : image.size(); }
};
inline TheoraTestHost* g_theoraHost = nullptr;

inline int32_t THEORALIB_CALL TheoraHostRead(void* image, void* destination, int32_t offset, int32_t count) {
  const TheoraTestHost& h = *g_theoraHost;
  if (image != h.Bytes() || offset < 0 || count < 0 || (size_t)offset >= h.Size()) return 0;
  size_t n = std::min((size_t)count, h.Size() - (size_t)offset);
  std::memcpy(destination, h.Bytes() + offset, n);
  return (int32_t)n;
}
inline int32_t THEORALIB_CALL TheoraHostSize() { return (int32_t)g_theoraHost->Size(); }
inline uint8_t* THEORALIB_CALL TheoraHostRow(int32_t, int32_t y) {
  TheoraTestHost& h = *g_theoraHost;
  ++h.rows;
  return y >= 0 && y < h.height ? h.frame.data() + (size_t)y * h.width * 4 : nullptr;
}
inline int32_t THEORALIB_CALL TheoraHostResize(int32_t, int32_t w, int32_t h) {
  TheoraTestHost& host = *g_theoraHost;
  host.resizes.push_back({w, h});
  host.width = w;
  host.height = h;
  host.frame.assign((size_t)w * h * 4, 0);
  return 0;
}

// Loads the library before each test and frees what the test made after it.
class TheoraLibFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadTheoraLibrary(), 1);
    g_theoraHost = &host;
  }
  void TearDown() override {
    if (decoder) t().mFree(decoder);
    if (audio) t().wFree(audio);
    UnloadTheoraLibrary();
    g_theoraHost = nullptr;
  }
  static const TheoraEntries& t() { return TheoraEntryTable; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t p;
    std::memcpy(&p, host.frame.data() + ((size_t)y * host.width + x) * 4, 4);
    return p;
  }
  TheoraTestHost host;
  int32_t decoder = 0, audio = 0;
};
