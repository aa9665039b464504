// The vm floor's program runs its scripts through the script machine's own
// command set, wired at its start as the program's wiring hands every
// floor's: the machine's commands are bound, the slots of the floors above
// (which this program does not link) stay CmdDefault.
#include <gtest/gtest.h>
#include "floor_wiring.h"
#include "vm/flow_control.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireVmFloor(); }
} g_wiredAtStart;

TEST(VmFloorCommands, TheMachinesOwnSetIsBoundAndTheFloorsAboveAreNot) {
  ASSERT_EQ(g_CommandBindingSetCount, 1u);
  ASSERT_EQ(g_CommandBindingSets[0], &kVmCommandBindings);
  InitCommandTable();
  for (size_t k = 0; k < kVmCommandBindings.count; ++k)
    EXPECT_EQ(CommandTable[kVmCommandBindings.bindings[k].slot], kVmCommandBindings.bindings[k].handler)
        << "slot " << kVmCommandBindings.bindings[k].slot;
  EXPECT_EQ(CommandTable[kGotoSlot], CmdGoto);
  // The layer command, the text style, sound and the window command: the
  // image, text, media floors' and the roof's.
  for (int slot : {1, 26, 89, 105}) EXPECT_EQ(CommandTable[slot], CmdDefault) << "slot " << slot;
}
}  // namespace
