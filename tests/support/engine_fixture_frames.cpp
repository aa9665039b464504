// The engine fixture's frames on the vm floor (engine_fixture.h).
#include "engine_fixture.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "vm/script_vm.h"

int RunFrames(int frames, const std::function<FrameInput(int frame)>& input, uint32_t* clock, uint32_t stepMs) {
  int n = 0;
  // The frame in which the script stops is still counted; a stop flag set beforehand gives 0.
  for (; n < frames && !g_StopFlag; ++n) {
    ++g_FrameCounter;
    if (clock) *clock += stepMs;
    if (input) PollFrameInput(input(n));
    do {
      // Cleared before each pass, so another pass needs a fresh request.
      g_RerunRequest = 0;
      ++g_RunnerPassCounter;
      RunScriptPass();
    } while (g_RerunRequest && !g_StopFlag);
  }
  return n;
}
