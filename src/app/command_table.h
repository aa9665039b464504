// The command table: every command slot this engine has and its handler,
// from every floor (flow, variables, layers, CG, sound, text, files, saves,
// threads). The program hands it to the script machine when it wires its
// parts (app/engine_wiring.h); the slots not named stay CmdDefault.
#pragma once
#include <cstddef>
#include "vm/script_code.h"

extern const CommandBinding kCommandBindingTable[];
extern const size_t kCommandBindingCount;
