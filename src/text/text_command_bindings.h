// The text floor's commands and their slots: the text style, the font
// information and the message text stream. The program hands this set to
// the script machine with the other floors' sets (app/command_table.h).
#pragma once
#include "vm/script_code.h"

extern const CommandBindingSet kTextCommandBindings;
