// What a floor's test program wires in place of the roof: the command sets
// of that floor and the floors below it, as the program's wiring hands
// every floor's and the roof's (app/command_table.h), and the host entries
// whose calls land on those floors, filled as app/engine_wiring.cpp fills
// them. The entries that would reach a floor above stay at their safe
// defaults. Each call is in its own source file (floor_wiring_<floor>.cpp)
// so that a test program links only its floors.
#pragma once
#include <cstddef>
#include "vm/script_code.h"

// Hands the script machine a floor's list of command sets (the wirings
// below, and a test that wires a list of its own).
template <size_t N>
void UseCommandSets(const CommandBindingSet* const (&sets)[N]) {
  g_CommandBindingSets = sets;
  g_CommandBindingSetCount = N;
}

// vm: the script machine's own commands (every slot of a higher floor stays
// CmdDefault), the thread tree's standing records, the script position of
// the reports, the key states' writes and the end of a thread.
void WireVmFloor();
// text: the vm floor's wiring with the text floor's command set, the
// message buffers and the message stream's reset, and where windows exist
// the glyph drawing.
void WireTextFloor();
// media: the vm floor's wiring with the sound and movie floor's command set
// and the inactive pause's and keep-running words to the sound thread.
// Whether window 0 is active (the roof's) stays at its default: no window is.
void WireMediaFloor();
// The sound tree's standing records (the root's and "S0"'s), which the
// sound system's shutdown frees: as the roof's WireSoundTree, only the
// tests that run the sound system wire them.
void WireMediaSoundTree();
// gpu: the sound and movie floor's wiring (the Direct3D floor has no
// commands of its own) with the host entries that land on the Direct3D
// floor: the E-mote players' time from the pacing, their release with the
// layer record, and where windows exist the release of the record's tiles.
// What the renderer asks of the roof (g_GpuHost, the main window) stays at
// its default: the Direct3D fixture stands in for it.
void WireGpuFloor();
// image: the text floor's wiring and the Direct3D floor's, with the
// command sets of the script machine, the sound and movie floor, the text
// floor and the image floor. Window points (the roof's windows) stay at
// their default: no window exists.
void WireImageFloor();
