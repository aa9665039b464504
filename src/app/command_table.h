// The command table: every floor's set of commands (vm, media, text, image,
// each on its own floor) and the roof's own Windows-only ones (windows,
// menus and the tray icon), in the order the program hands them to the
// script machine when it wires its parts (app/engine_wiring.h); the slots
// no set names stay CmdDefault.
#pragma once
#include <cstddef>
#include "vm/script_code.h"

// The roof's own commands (none where there are no windows).
extern const CommandBindingSet kRoofCommandBindings;
extern const CommandBindingSet* const kCommandBindingSets[];
extern const size_t kCommandBindingSetCount;
