// The script machine's own commands and their slots: flow control,
// declarations and assignment, variables and math, text files and the
// system functions, input, script threads, save data and the engine
// settings. The program hands this set to the script machine with the
// other floors' sets (app/command_table.h); a test program that runs
// scripts on this floor alone hands over only this one.
#pragma once
#include "vm/script_code.h"

extern const CommandBindingSet kVmCommandBindings;
