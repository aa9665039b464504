/*
 * Ties the image floor's command slots to their handler functions in one constant table and
 * exports it as a pointer and a count. Nothing runs here.
 */
#include "image/image_command_bindings.h"
#include "image/cg_command.h"
#include "image/emote_command.h"
#include "image/file_command.h"
#include "image/image_set.h"
#include "image/layer_command.h"
#include "image/layer_info_command.h"

namespace {
const CommandBinding kBindings[] = {
    // Layers.
    {kLayerCommandSlot, CmdLayerSet}, {kCgCommandSlot, CmdLayerCg}, {kLayerDeleteSlot, CmdLayerDelete},
    {kLayerInfoSlot, CmdLayerInfo}, {kLayerScreenPosSlot, CmdLayerScreenPos},
    {kImageSetLoadSlot, CmdImageSetLoad}, {kImageSetReleaseSlot, CmdImageSetRelease},
    {kImageSetInfoSlot, CmdImageSetInfo},
    // Layer saving, file copy, delete and start, file information.
    {kFileCommandSlot, CmdFile}, {kFileInfoSlot, CmdFileInfo},
    // E-mote characters.
    {kEmoteCommandSlot, CmdEmote},
};
}  // namespace

// The count comes from the array's size, 11 entries now, so a new row needs no other change here.
const CommandBindingSet kImageCommandBindings = {kBindings, sizeof kBindings / sizeof kBindings[0]};
