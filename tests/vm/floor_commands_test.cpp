// The vm floor's program runs its scripts through the script machine's own
// command set, wired at its start as the program's wiring hands every
// floor's: the machine's commands are bound, the slots of the floors above
// (which this program does not link) stay CmdDefault.
#include <gtest/gtest.h>
#include "floor_commands_check.h"
#include "floor_wiring.h"
#include "vm/flow_control.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireVmFloor(); }
} g_wiredAtStart;

TEST(VmFloorCommands, TheMachinesOwnSetIsBoundAndTheFloorsAboveAreNot) {
  // The layer command, the text style, sound and the window command: the
  // image, text, media floors' and the roof's.
  ASSERT_NO_FATAL_FAILURE(ExpectFloorCommands({&kVmCommandBindings}, {1, 26, 89, 105}));
  EXPECT_EQ(CommandTable[kGotoSlot], CmdGoto);
}
}  // namespace
