// The two script commands of the text style: the style command (slot 26)
// changes one text slot's font and style for the commands that draw text,
// mirroring slot 0 into the message text stream; the font-info command
// (slot 27) answers one query about the style, the font list or the
// measured size of a character.
#pragma once

// Command slots.
constexpr int kTextStyleSlot = 26, kFontInfoSlot = 27;

int CmdTextStyle();
int CmdFontInfo();
