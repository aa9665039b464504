// The layer command (command slot 1): names a layer by '/'-path and an
// optional number, creates it when missing, loads an image into it, bakes a
// mask into its alpha and sets its drawing properties, each argument with an
// optional value operator.
#pragma once
#include <cstdint>
#include "image/image_loading.h"  // kLayerCommandSlot

// Handler protocol: 0 go on, -1 end the thread's turn.
int CmdLayerSet();

// The layer named by argument ids 0 and 1 of the fetched command: the name
// text (empty when absent) with ".N" appended when id 1 gives a number. The
// text lives in the command's buffer until the next call.
const char* LayerNameFromArgs();
