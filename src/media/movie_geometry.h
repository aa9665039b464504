// The arithmetic of the movie and Flash child windows, kept apart from any
// window so that it is tested natively: where a logical rectangle lands in
// the main window's client area, the volumes the back ends are given, the
// MPEG probe of a file's first bytes, and the engine's form of a movie name.
#pragma once
#include <cstddef>
#include <cstdint>

// Where window 0 shows its picture: the presentation origin and size in the
// client area, and the logical screen size the scripts' rectangles use.
struct MoviePresentArea {
  int32_t originX, originY;
  int32_t width, height;
  int32_t logicalWidth, logicalHeight;
};

struct MovieWindowRect {
  int32_t x, y, width, height;
};

// Both mappings take any 64-bit script value and saturate each input and
// result to int32, the window calls' range.
// DirectShow's video window: the position scaled in floating point and
// truncated, the size in integers; a zero logical side leaves that axis
// unscaled.
MovieWindowRect MapMovieRectForGraph(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h);
// MCI's destination and the Flash window: the position only shifted by the
// origin, the size scaled in integers.
MovieWindowRect MapMovieRectForMci(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h);
// In full screen, MCI's presentation area is the largest area of the
// logical aspect centred on the screen of screenW × screenH.
MoviePresentArea FullScreenMovieArea(int32_t screenW, int32_t screenH, int32_t logicalW, int32_t logicalH);

// IBasicAudio's volume for 0..256: -10000 for 0, else 4000 × log10(v / 256)
// rounded, within -10000..0.
int32_t MovieGraphVolume(int64_t volume);
// MCI's "setaudio ... volume to" value: v × 1000 / 256, within int32.
int32_t MciMovieVolume(int64_t volume);

// 1 for an MPEG-1 pack header (00 00 01 BA, next byte 0010xxxx), 2 for
// MPEG-2 (next byte 01xxxxxx), 255 for anything else, a short file
// included.
int ProbeMpegBytes(const uint8_t* bytes, size_t size);
// The probe of a file by its engine name under the program folder; 0 when
// it cannot be opened.
int ProbeMpegFile(const char* name);

// A script's movie name as the engine keeps it: lower-cased (Shift-JIS
// aware) with '/' turned into '\'. dst holds at least size bytes; a longer
// name is cut.
void NormaliseMovieName(char* dst, size_t size, const char* name);
