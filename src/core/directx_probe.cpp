/*
 * Works out a release by walking a table of file-version tests. ProbeDirectXRelease asks the
 * caller's reader for the version of each row's file, Passes compares it with the row's
 * thresholds, and a passing row overwrites the result so far. Versions are packed into 64 bits
 * with the most significant part on top, so numeric order is version order.
 */
#include "core/directx_probe.h"

int32_t g_DirectXVersion = 0;

uint64_t MakeVersion64(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  // The casts come before the shifts because a uint16_t promotes to int, which is too narrow for
  // them. Parts 4, 8, 1, 881 give 0x0004000800010371.
  return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}

int CompareVersion64(uint64_t x, uint64_t y) {
  uint32_t xh = (uint32_t)(x >> 32), yh = (uint32_t)(y >> 32);
  if (xh != yh) return xh > yh ? 1 : -1;
  uint32_t xl = (uint32_t)x, yl = (uint32_t)y;
  if (xl != yl) return xl > yl ? 1 : -1;
  return 0;
}

namespace {

enum DirectXTestKind : uint8_t {
  kAtLeast,       // the version is at least `least`
  kAtLeastByTop,  // top part 4: at least `least`; 5: at least `least5`; else fails
  kReadable,      // the version can be read at all
};

// least5 counts only for kAtLeastByTop, and kReadable uses neither threshold; unused ones are 0.
struct DirectXReleaseTest {
  const char* file;
  DirectXTestKind kind;
  uint64_t least, least5;
  int32_t major, minor;
  char letter;
};

#define V(a, b, c, d) MakeVersion64(a, b, c, d)
// The releases never decrease down the table, so the last test that passes
// names the highest release.
const DirectXReleaseTest kDirectXReleaseTable[] = {
    {"ddraw.dll", kAtLeast, V(4, 2, 0, 95), 0, 1, 0, ' '},
    {"ddraw.dll", kAtLeast, V(4, 3, 0, 1096), 0, 2, 0, ' '},
    {"ddraw.dll", kAtLeast, V(4, 4, 0, 68), 0, 3, 0, ' '},
    {"d3drg8x.dll", kAtLeast, V(4, 4, 0, 70), 0, 3, 0, 'a'},
    {"ddraw.dll", kAtLeast, V(4, 5, 0, 155), 0, 5, 0, ' '},
    {"ddraw.dll", kAtLeast, V(4, 6, 0, 318), 0, 6, 0, ' '},
    {"ddraw.dll", kAtLeast, V(4, 6, 0, 436), 0, 6, 1, ' '},
    {"dplayx.dll", kAtLeast, V(4, 6, 3, 518), 0, 6, 1, 'a'},
    {"ddraw.dll", kAtLeast, V(4, 7, 0, 700), 0, 7, 0, ' '},
    {"dinput.dll", kAtLeast, V(4, 7, 0, 716), 0, 7, 0, 'a'},
    {"ddraw.dll", kAtLeastByTop, V(4, 8, 0, 400), V(5, 1, 2258, 400), 8, 0, ' '},
    {"d3d8.dll", kAtLeastByTop, V(4, 8, 1, 881), V(5, 1, 2600, 881), 8, 1, ' '},
    {"d3d8.dll", kAtLeastByTop, V(4, 8, 1, 901), V(5, 1, 2600, 901), 8, 1, 'a'},
    {"mpg2splt.ax", kAtLeast, V(6, 3, 1, 885), 0, 8, 1, 'b'},
    {"dpnet.dll", kAtLeastByTop, V(4, 9, 0, 134), V(5, 2, 3677, 134), 8, 2, ' '},
    {"d3d9.dll", kReadable, 0, 0, 9, 0, ' '},
};
#undef V

bool Passes(const DirectXReleaseTest& t, uint64_t version) {
  switch (t.kind) {
    case kAtLeast: return CompareVersion64(version, t.least) >= 0;
    case kAtLeastByTop: {
      uint16_t top = (uint16_t)(version >> 48);
      if (top == 4) return CompareVersion64(version, t.least) >= 0;
      if (top == 5) return CompareVersion64(version, t.least5) >= 0;
      return false;
    }
    case kReadable: return true;
  }
  return false;
}

}  // namespace

void ProbeDirectXRelease(SystemFileVersionReader read, void* context, int32_t* major, int32_t* minor,
                         char* letter) {
  *major = 0;
  *minor = 0;
  *letter = ' ';
  if (!read) return;
  // There is no early exit: a file that is absent or too old skips its own row only. After 8.1
  // 'b', a passing 8.2 row also sets the letter back to ' '.
  for (const DirectXReleaseTest& t : kDirectXReleaseTable) {
    uint64_t version = 0;
    if (!read(t.file, &version, context) || !Passes(t, version)) continue;
    *major = t.major;
    *minor = t.minor;
    *letter = t.letter;
  }
}
