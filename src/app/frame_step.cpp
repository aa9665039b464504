// The frame step's order, the same on every platform (see frame_step.h).
#include "app/frame_step.h"
#include "core/block_pool.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"
#include "core/test_seams.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "media/theora_movie.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "vm/script_vm.h"

const FramePlatform kHeadlessFramePlatform = {};

static uint8_t g_skipFlag = 0;
static uint8_t g_firstFrameDone = 0;
// The split's last mark (see SplitMark).
static uint64_t g_splitMark = 0;

void ResetFrameStep() {
  g_skipFlag = 0;
  g_firstFrameDone = 0;
  g_splitMark = 0;
}

static ObjectNode* FirstLayer() { return g_LayerTree ? g_LayerTree->firstChild : nullptr; }

static int RunScriptPasses() {
  do {
    g_RerunRequest = 0;
    ++g_RunnerPassCounter;
    if (RunScriptPass() != 0) g_StopFlag = 1;
    if (g_StopFlag) return 1;
  } while (g_RerunRequest);
  return 0;
}

// The split of the frame's time (only while the measuring seam is on): each
// mark adds the time since the previous one to the phase that just ended;
// the time from one frame's end to the next frame's start is the main
// loop's pump.
void SplitMark(FramePhase ended) {
  if (!g_FrameSplitOn) return;
  uint64_t now = FrameSplitNowNs();
  if (g_splitMark) g_FramePhaseNs[ended] += now - g_splitMark;
  g_splitMark = now;
}

static int8_t RunFrameSteps(const FramePlatform& p) {
  if (p.framesHeld && p.framesHeld()) return 0;
  if (g_StopFlag) return 1;
  TickTheoraMovie();
  if (p.pollInput) p.pollInput();
  SplitMark(kPhaseInput);
  const FrameSeams* seams = g_FrameSeams;
  if ((!seams || seams->beforeScripts(g_FrameCounter)) && RunScriptPasses()) return 1;
  if (seams && seams->afterScripts(g_FrameCounter)) return 1;
  SplitMark(kPhaseScripts);
  UpdateDirtyRegions(FirstLayer());
  SplitMark(kPhaseDirty);
  // A movie in its child window shows over the main window: nothing is
  // drawn or presented under it unless the scripts force it.
  bool movieHolds = g_MoviePlaying && !g_ForceDrawing;
  if (!g_skipFlag && !movieHolds && p.drawWindows && p.drawWindows() != 0) return 1;
  if (!g_firstFrameDone) {
    g_firstFrameDone = 1;
    if (p.firstFrameDrawn) p.firstFrameDrawn();
  }
  SplitMark(kPhaseDrawing);
  // The pacing measures itself without its sleep.
  int8_t decision = PacingWait();
  if (g_FrameSplitOn) g_splitMark = FrameSplitNowNs();
  // A player that still moves needs the Direct3D scene drawn again.
  if (g_EmoteEnabled && CheckEmotePlayersActive()) g_SceneChanged = 1;
  if (p.afterPacing) p.afterPacing();
  // Each window is asked to show what this frame drew before the marks are
  // reset: the paint arrives later and shows the window's present rectangle.
  if (!g_skipFlag && !movieHolds) {
    if (p.requestPaints && p.requestPaints() != 0) return 1;
    ResetDirtyRegions(FirstLayer());
    if (p.resetWindowMarks) p.resetWindowMarks();
  }
  if (p.afterPresent) p.afterPresent();
  g_skipFlag = (uint8_t)decision;
  return (int8_t)g_StopFlag;
}

int8_t RunFrameStep(const FramePlatform& platform) {
  ++g_FrameCounter;
  SplitMark(kPhasePump);
  int8_t r = RunFrameSteps(platform);
  // Pixel and file buffers that no load has wanted for a while go back.
  TrimBlockPool(ClockMs());
  SplitMark(kPhasePresent);
  return r;
}
