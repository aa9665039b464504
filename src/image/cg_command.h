// The CG command (command slot 2): names up to four layers and applies one
// image operation to them, chosen by a fixed test order over the operation
// arguments: text drawing into layer 0, layer 0 drawn over layer 1, the
// swap of layers 0 and 1, and the argument checks of every other operation.
#pragma once

constexpr int kCgCommandSlot = 2;

// The engine's code for an operation whose part is not built yet.
constexpr int kCgNotBuiltCode = 900050;

// Handler protocol: 0 go on, -1 end the thread's turn.
int CmdLayerCg();
