// The check each floor's test program makes of its wiring: the command sets
// handed over are the floor's and those below it, in order; every binding of
// them is in the script machine's table, and the given slots of the floors
// beside and above (which the program does not link) stay CmdDefault.
#pragma once
#include <initializer_list>
#include "vm/script_code.h"

void ExpectFloorCommands(std::initializer_list<const CommandBindingSet*> sets,
                         std::initializer_list<int> slotsOfOtherFloors);
