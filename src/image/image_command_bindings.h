// The image floor's commands and their slots: the layer and CG commands,
// layer deletion, information and screen position, image sets, the file
// commands and the E-mote command. The program hands this set to the
// script machine with the other floors' sets (app/command_table.h).
#pragma once
#include "vm/script_code.h"

extern const CommandBindingSet kImageCommandBindings;
