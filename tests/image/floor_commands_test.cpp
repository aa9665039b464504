// The image floor's program runs its scripts through the command sets of
// the script machine, the sound and movie floor, the text floor and its
// own, wired at its start as the program's wiring hands every floor's: all
// are bound, and the slots of the roof's windows, menus and tray icon
// (which this program does not link) stay CmdDefault.
#include <gtest/gtest.h>
#include "floor_commands_check.h"
#include "floor_wiring.h"
#include "image/cg_command.h"
#include "image/emote_command.h"
#include "image/file_command.h"
#include "image/image_command_bindings.h"
#include "image/layer_command.h"
#include "media/media_command_bindings.h"
#include "media/sound_commands.h"
#include "text/text_command_bindings.h"
#include "text/text_commands.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireImageFloor(); }
} g_wiredAtStart;

TEST(ImageFloorCommands, TheFloorsSetsAreBoundAndNoneOfTheRoofs) {
  // The window commands (105-107), the menu commands (62-65) and the tray
  // icon (100): the roof's.
  ASSERT_NO_FATAL_FAILURE(
      ExpectFloorCommands({&kVmCommandBindings, &kMediaCommandBindings, &kTextCommandBindings, &kImageCommandBindings},
                          {105, 106, 107, 62, 63, 64, 65, 100}));
  const struct {
    int slot;
    CommandHandler handler;
  } kSlots[] = {{kLayerCommandSlot, CmdLayerSet}, {kCgCommandSlot, CmdLayerCg}, {kEmoteCommandSlot, CmdEmote},
                {kFileCommandSlot, CmdFile}, {kTextStyleSlot, CmdTextStyle}, {kSoundSlot, CmdSound}};
  for (const auto& c : kSlots) EXPECT_EQ(CommandTable[c.slot], c.handler) << "slot " << c.slot;
}
}  // namespace
