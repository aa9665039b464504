// The DirectSound device of the program (owned by the sound thread).
#pragma once
#include "media/sound_channel.h"

struct IDirectSound;
extern IDirectSound* g_DirectSound;
extern const SoundDeviceOps kDirectSoundDevice;
