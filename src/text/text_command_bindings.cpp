/*
 * Pairs each text command slot with the function that runs it and exports the table with a count
 * taken from the array's size.
 */
#include "text/text_command_bindings.h"
#include "text/message_text.h"
#include "text/text_commands.h"

namespace {
const CommandBinding kBindings[] = {
    // Text style and the message text stream.
    {kTextStyleSlot, CmdTextStyle}, {kFontInfoSlot, CmdFontInfo}, {kMessageTextSlot, CmdMessageText},
    {kMessageValueSlot, CmdMessageValue}, {kMessageEndSlot, CmdMessageEnd},
};
}  // namespace

const CommandBindingSet kTextCommandBindings = {kBindings, sizeof kBindings / sizeof kBindings[0]};
