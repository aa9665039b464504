// The sound and movie floor's program runs its scripts through the script
// machine's and this floor's command sets, wired at its start as the
// program's wiring hands every floor's: both are bound, the slots of the
// floors beside and above it (which this program does not link) stay
// CmdDefault.
#include <gtest/gtest.h>
#include "floor_wiring.h"
#include "media/flash_player.h"
#include "media/media_command_bindings.h"
#include "media/movie_player.h"
#include "media/sound_commands.h"
#include "media/theora_movie.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireMediaFloor(); }
} g_wiredAtStart;

TEST(MediaFloorCommands, TheMachinesAndTheMediaSetsAreBoundAndNoOther) {
  ASSERT_EQ(g_CommandBindingSetCount, 2u);
  ASSERT_EQ(g_CommandBindingSets[0], &kVmCommandBindings);
  ASSERT_EQ(g_CommandBindingSets[1], &kMediaCommandBindings);
  InitCommandTable();
  for (const CommandBindingSet* set : {&kVmCommandBindings, &kMediaCommandBindings})
    for (size_t k = 0; k < set->count; ++k)
      EXPECT_EQ(CommandTable[set->bindings[k].slot], set->bindings[k].handler) << "slot " << set->bindings[k].slot;
  const struct {
    int slot;
    CommandHandler handler;
  } kMediaSlots[] = {{kSoundSlot, CmdSound}, {kTheoraPlaySlot, CmdTheoraPlay}, {kMoviePlaySlot, CmdMoviePlay},
                     {kFlashOpenSlot, CmdFlashOpen}};
  for (const auto& c : kMediaSlots) EXPECT_EQ(CommandTable[c.slot], c.handler) << "slot " << c.slot;
  // The layer command, the text style and the window command: the image
  // and text floors' and the roof's.
  for (int slot : {1, 26, 105}) EXPECT_EQ(CommandTable[slot], CmdDefault) << "slot " << slot;
}
}  // namespace
