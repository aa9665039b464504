// The Direct3D side of the E-mote players: the driver created over the
// renderer's device and the view the players draw with. The player table
// and everything that needs no Direct3D is in emote_players.h.
#pragma once
#include "gpu/emote_players.h"

// deviceRecord is the address of the renderer's IDirect3DDevice9 pointer.
// Releases every player first; 0, or 1 when the library gives no driver.
int InitEmoteDriver(void* deviceRecord);
// The renderer's view transforms for E-mote drawing (arguments 1, 1).
void PrepareEmoteView();
