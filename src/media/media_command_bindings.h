// The sound and movie floor's commands and their slots: sound, Theora
// movies into layers, movies in a video window and Flash movies. The
// program hands this set to the script machine with the other floors'
// sets (app/command_table.h).
#pragma once
#include "vm/script_code.h"

extern const CommandBindingSet kMediaCommandBindings;
