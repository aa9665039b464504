// The Direct3D floor's program wires its floors at its start as the
// program's wiring does (floor_wiring.h): the script machine gets the sets
// of the floors below (this floor has no commands of its own) and none of
// the image floor's or the roof's, and the host entries that land on this
// floor are filled: the pacing hands its time to the E-mote players (a
// freed layer record taking its player along is emote_players_test's).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/frame_pacing.h"
#include "emote_fake_library.h"
#include "floor_commands_check.h"
#include "floor_wiring.h"
#include "media/media_command_bindings.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireGpuFloor(); }
} g_wiredAtStart;

TEST(GpuFloorWiring, TheSetsBelowAreBoundAndNoImageOrRoofCommand) {
  // The layer command, the E-mote command, the text style and the window
  // command: the image, text and roof's.
  ASSERT_NO_FATAL_FAILURE(ExpectFloorCommands({&kVmCommandBindings, &kMediaCommandBindings}, {1, 12, 26, 105}));
}

class GpuFloorHosts : public EmoteFakeLibraryTest {
 protected:
  void TearDown() override {
    g_TestClock = nullptr;
    g_Pacing = {};
    EmoteFakeLibraryTest::TearDown();
  }
};

TEST_F(GpuFloorHosts, ThePacingHandsItsTimeToThePlayers) {
  LayerImage* a = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  uint32_t clock = 5000;
  g_TestClock = &clock;
  g_Pacing = {};
  ResetPacingClock();
  clock += 30;
  Reset();
  PacingWait();
  EXPECT_EQ(EmotePlayerTable.pendingMs[0], 30.0f);
}
}  // namespace
