// The E-mote command (slot 12): passes a script's requests and values to the
// E-mote player of a layer, named as the layer commands name it.
#pragma once

constexpr int kEmoteCommandSlot = 12;
// The pair table holds 256 entries and keeps the one after the last pair
// empty, so one call passes at most 255 named values.
constexpr int kEmotePairMax = 255;

// Handler protocol: 0 go on, -1 end the thread's turn (arguments or path).
int CmdEmote();
