#include "vm/engine_settings_command.h"
#include "core/clock.h"
#include "core/engine_settings.h"
#include "core/key_states.h"
#include "vm/command_args.h"

int CmdEngineSettings() {
  if (FetchCommandArgs(kEngineSettingsSlot) != 0) return -1;
  if (ArgPresent(0)) g_ScreenSaverBlocked = ArgValue(0) != 0 ? 1 : 0;
  // Switching the pause off from an inactive window would leave a pause
  // running that nothing ends; the switch is taken only from the active one.
  if (ArgPresent(1) && g_VmHost.settings.mainWindowActive && g_VmHost.settings.mainWindowActive())
    g_InactivePause.keepRunning = ArgValue(1) != 0 ? 1 : 0;
  if (ArgPresent(2) && ArgPresent(3)) {
    int64_t w = ArgValue(2), h = ArgValue(3);
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX && g_VmHost.settings.setLogicalSize)
      g_VmHost.settings.setLogicalSize((int32_t)w, (int32_t)h);
  }
  uint32_t now = ClockMs();
  for (int k = 0; k < 4; ++k)
    if (ArgPresent(4 + k)) {
      int64_t v = ArgValue(4 + k);
      if (v == 0 || v == 1) SetScriptClockRunning(k, v == 1, now);
    }
  return 0;
}
