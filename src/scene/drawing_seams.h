// Test seams of the drawing, active only while KZ_TEST_LOG is set (a
// player's run never sees them), for unattended runs that check what the
// windows show: a picture layer over window 0's whole root layer
// (KZ_TEST_PICTURE=seed), a later change of part of it
// (KZ_TEST_PICTURE_CHANGE=frame,x,y,width,height,seed), and a small layer
// that moves one pixel to the right every frame (KZ_TEST_MOVER=width,height),
// and a hold (KZ_TEST_HOLD_FRAME=N) after which the frames run no scripts,
// so the scene stands still: frame N + 2 leaves a record "frame" with the
// text "crc=C width=W height=H", the CRC-32 (hexadecimal) of window 0's
// frame with every alpha byte cleared, as the screen shows it.
// The run's last frame (KZ_TEST_EXIT_FRAME) leaves a record "drawing" with
// the text "composed=C presented=P": the pixels the frames recomposed in the
// window roots and the pixels the paints copied to the windows; with
// "cpu_ms=U wall_ms=W thread_cpu_ms=T" after it when the run reached frame
// 61: the process's CPU time, the time between frame 61 and the last one
// and the CPU time of the thread that runs the frames; then the split of
// the frames' time over the same span, "pump_us=.. input_us=.. scripts_us=..
// dirty_us=.. drawing_us=.. pacing_us=.. present_us=.." (clock
// microseconds of each phase, the pacing's sleep left out).
#pragma once
#include <cstdint>

// Pixel counts of the whole run (kept in every run: two additions a frame).
extern uint64_t g_ComposedPixels;
extern uint64_t g_PresentedPixels;

// The opaque pixel the picture seam puts at (x, y) for a seed.
uint32_t SeamPicturePixel(int32_t x, int32_t y, uint32_t seed);
// The mover's colour.
constexpr uint32_t kSeamMoverPixel = 0xFF20C040u;

void LoadDrawingSeams();
// True from the hold frame on.
bool DrawingSeamHolds(uint64_t frame);
// The clocks of the measurement, called only at the two measuring frames:
// the process's CPU time, the calling thread's and the wall clock.
struct DrawingClocks {
  uint64_t (*cpuMs)();
  uint64_t (*threadCpuMs)();
  uint32_t (*wallMs)();
};
// Called by the frame before its dirty pass.
void RunDrawingSeams(uint64_t frame, uint64_t exitFrame, const DrawingClocks& clocks);
