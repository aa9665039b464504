// What the sound and movie floor asks of the roof beyond the ground's main
// window and instance (core/core_host.h), in one record: whether window 0 is
// the active window, which the sound thread's focus pause follows. Only the
// program's wiring (app/engine_wiring.cpp) fills it; an empty entry is the
// safe default: no window is active.
#pragma once

struct MediaHost {
  bool (*mainWindowActive)();
};
extern MediaHost g_MediaHost;
