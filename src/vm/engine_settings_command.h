// The engine-settings command (slot 93): the screen-saver block, keeping
// the scripts running while the main window is inactive, the logical
// screen size and the run switches of the four script clocks. The window
// side is reached through g_VmHost.settings (vm/vm_host.h).
#pragma once
#include "vm/vm_host.h"

constexpr int kEngineSettingsSlot = 93;

int CmdEngineSettings();
