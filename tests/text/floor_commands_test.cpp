// The text floor's program runs its scripts through the script machine's
// and the text floor's command sets, wired at its start as the program's
// wiring hands every floor's: both are bound, the slots of the floors
// beside and above it (which this program does not link) stay CmdDefault.
#include <gtest/gtest.h>
#include "floor_commands_check.h"
#include "floor_wiring.h"
#include "text/text_command_bindings.h"
#include "text/text_commands.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireTextFloor(); }
} g_wiredAtStart;

TEST(TextFloorCommands, TheMachinesAndTheTextSetsAreBoundAndNoOther) {
  // The layer command, sound and the window command: the image and media
  // floors' and the roof's.
  ASSERT_NO_FATAL_FAILURE(ExpectFloorCommands({&kVmCommandBindings, &kTextCommandBindings}, {1, 89, 105}));
  EXPECT_EQ(CommandTable[kTextStyleSlot], CmdTextStyle);
}
}  // namespace
