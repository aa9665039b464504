// The engine-settings command (slot 93): the screen-saver block, keeping
// the scripts running while the main window is inactive, the logical
// screen size and the run switches of the four script clocks. The window
// side is reached through g_EngineSettingsPlatform, which the program
// installs.
#pragma once

constexpr int kEngineSettingsSlot = 93;

int CmdEngineSettings();
