// The native build has no shell: the clipboard, dialog and registry slots
// stay with the default handler.
#include "vm/host_commands.h"

void BindHostCommands() {}
