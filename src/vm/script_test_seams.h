// Test seams of the script variables, for unattended runs that play a game
// from outside (active only while KZ_TEST_LOG is set, so a player's run
// never sees them). An element is written "N:I", variable N, flat element
// index I.
//  - KZ_TEST_SET=N:I=V,...    integer elements set before the first script pass
//  - KZ_TEST_WATCH=N:I,...    a record "watch" (caption N:I, text the value,
//                             code the frame) whenever an element changes
//  - KZ_TEST_PAUSE=N:I=V,...  the first time an element equals V after a
//                             script pass, the scripts stop (the frames still
//                             draw) with a record "paused" until resumed
//  - KZ_TEST_SOAK=N           every N frames a record "soak":
//                             "frame=F private=P handles=H longest_ms=L
//                             longest_frame=G first_ms=S longest_at=FILE:LINE"
//                             (the slowest frame since the last record and
//                             the last script line that frame ran; the first
//                             frame, which starts the game cold, is not a
//                             candidate: S is its own time, 0 until known),
//                             each followed by records "soak-slow" for the three
//                             slowest frames since the last (slowest first):
//                             "frame=G ms=L wall_ms=W at=FILE:LINE", W the
//                             frame's start on the host's calendar clock (ms
//                             since 1970), so a judge can tell a frame that a
//                             pause of the whole system held from one of ours
//  - KZ_TEST_SOAK_ROUND=N:I   a record "soak-round" each time the element
//                             changes after its first value (a game's round
//                             counter): "round=V frame=F private=P handles=H",
//                             so memory is compared at the same point of
//                             every round, not wherever a frame count falls
#pragma once
#include <cstdint>
#include "vm/vm_host.h"

constexpr int kMaxSeamElements = 16;

struct SeamElement {
  uint32_t variable;
  int64_t index;
  int64_t value;       // SET and PAUSE: the value
  uint8_t fired;       // PAUSE: reached once
  uint8_t seen;        // WATCH: a value was recorded
  uint64_t lastHash;   // WATCH: the value last recorded
};

// A slow frame a soak record names.
struct SlowFrame {
  uint32_t ms;
  uint64_t frame;
  uint64_t wallMs;  // its start on the calendar clock
  char at[300];     // the script line it ran last
};
constexpr int kSlowFramesKept = 3;

struct ScriptTestSeams {
  SeamElement sets[kMaxSeamElements];
  int setCount;
  SeamElement watches[kMaxSeamElements];
  int watchCount;
  SeamElement pauses[kMaxSeamElements];
  int pauseCount;
  uint8_t paused;
  uint8_t setsDone;
  uint32_t soakEvery;
  SeamElement rounds[kMaxSeamElements];  // KZ_TEST_SOAK_ROUND; value: the last seen
  int roundCount;
  SlowFrame slowest[kSlowFramesKept];  // since the last soak record, slowest first
  uint32_t firstFrameMs;     // the first frame's time, kept apart
  uint8_t firstFrameTaken;
  uint32_t lastFrameStartMs;
  uint64_t lastFrameStartWallMs;
  uint8_t frameStarted;
  uint64_t lastFrame;        // the frame before this one
  char lastAt[300];
};
extern ScriptTestSeams g_ScriptTestSeams;

// What the soak records sample comes from g_VmHost.readProcessCounters.

// Parses a list "N:I" or "N:I=V" (withValue) into out; entries that do not
// parse are skipped. Returns the count kept.
int ParseSeamElements(const char* text, bool withValue, SeamElement* out, int capacity);

// Reads the switches (nothing when the test log is off).
void LoadScriptTestSeams();
// Called by the frame before its script pass, with the clock: applies the
// sets once, measures the frame gap, and says whether the scripts run
// (false while paused).
bool ScriptTestSeamsBeforeScripts(uint32_t nowMs);
// Called by the frame after its script pass: watch records, pauses, soak records.
void ScriptTestSeamsAfterScripts(uint64_t frame);
// The resume request of a test (a window message); safe from another thread.
void ResumeScriptTestSeams();
