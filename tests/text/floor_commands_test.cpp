// The text floor's program runs its scripts through the script machine's
// and the text floor's command sets, wired at its start as the program's
// wiring hands every floor's: both are bound, the slots of the floors
// beside and above it (which this program does not link) stay CmdDefault.
#include <gtest/gtest.h>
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
  ASSERT_EQ(g_CommandBindingSetCount, 2u);
  ASSERT_EQ(g_CommandBindingSets[0], &kVmCommandBindings);
  ASSERT_EQ(g_CommandBindingSets[1], &kTextCommandBindings);
  InitCommandTable();
  for (const CommandBindingSet* set : {&kVmCommandBindings, &kTextCommandBindings})
    for (size_t k = 0; k < set->count; ++k)
      EXPECT_EQ(CommandTable[set->bindings[k].slot], set->bindings[k].handler) << "slot " << set->bindings[k].slot;
  EXPECT_EQ(CommandTable[kTextStyleSlot], CmdTextStyle);
  // The layer command, sound and the window command: the image and media
  // floors' and the roof's.
  for (int slot : {1, 89, 105}) EXPECT_EQ(CommandTable[slot], CmdDefault) << "slot " << slot;
}
}  // namespace
