// The dirty-rectangle type shared by the layer records, the dirty pass, the
// compositor and the presentation: four inclusive signed 64-bit coordinates.
#pragma once
#include <cstdint>

struct DirtyRect {
  int64_t x0, y0, x1, y1;
};

constexpr int64_t kDirtyEmptyLow = 999999999;
constexpr int64_t kDirtyEmptyHigh = -999999999;
// What a rejected rectangle is overwritten with.
constexpr int64_t kDirtyRejected = -999999999;

inline DirtyRect EmptyDirtyRect() { return DirtyRect{kDirtyEmptyLow, kDirtyEmptyLow, kDirtyEmptyHigh, kDirtyEmptyHigh}; }
inline bool IsEmptyDirtyRect(const DirtyRect& r) { return r.x0 > r.x1 || r.y0 > r.y1; }
