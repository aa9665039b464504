// The native build has no windows: the Flash window cannot be made (the
// open command then shows its box), and there is never a control.
#include "media/flash_player.h"

namespace {
int CreateWindowNever(MovieWindowRect) { return 0; }
void MoveNothing(MovieWindowRect) {}
void Nothing() {}
int32_t NoControl(const char*) { return 0; }
bool HasNoControl() { return false; }
int32_t FrameZero() { return 0; }
int NotPlaying() { return 0; }
int NoVariable(const char*, char*, size_t) { return -1; }
}  // namespace

const FlashBackend kPlatformFlashBackend = {CreateWindowNever, MoveNothing, Nothing,    NoControl, Nothing,
                                            HasNoControl,      FrameZero,   NotPlaying, NoVariable};
