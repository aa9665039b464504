// The Direct3D side of the E-mote players: the view they draw with. The
// driver, the player table and everything that needs no Direct3D call of
// its own is in emote_players.h.
#pragma once
#include "gpu/emote_players.h"

// The renderer's view transforms for E-mote drawing (arguments 1, 1).
void PrepareEmoteView();
