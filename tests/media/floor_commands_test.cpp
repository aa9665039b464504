// The sound and movie floor's program runs its scripts through the script
// machine's and this floor's command sets, wired at its start as the
// program's wiring hands every floor's: both are bound, the slots of the
// floors beside and above it (which this program does not link) stay
// CmdDefault.
#include <gtest/gtest.h>
#include "floor_commands_check.h"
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
  // The layer command, the text style and the window command: the image
  // and text floors' and the roof's.
  ASSERT_NO_FATAL_FAILURE(ExpectFloorCommands({&kVmCommandBindings, &kMediaCommandBindings}, {1, 26, 105}));
  const struct {
    int slot;
    CommandHandler handler;
  } kMediaSlots[] = {{kSoundSlot, CmdSound}, {kTheoraPlaySlot, CmdTheoraPlay}, {kMoviePlaySlot, CmdMoviePlay},
                     {kFlashOpenSlot, CmdFlashOpen}};
  for (const auto& c : kMediaSlots) EXPECT_EQ(CommandTable[c.slot], c.handler) << "slot " << c.slot;
}
}  // namespace
