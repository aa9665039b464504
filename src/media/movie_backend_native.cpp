// The native build has no video: a play is refused as a movie that cannot
// be rendered, the rest has nothing to act on. Tests put a recording back
// end of their own in g_MovieBackend.
#include "media/movie_player.h"

namespace {
int PlayGraph(const char*, MovieWindowRect, int64_t, bool) { return -1; }
void Nothing() {}
int NoEvents() { return 0; }
int SetRect(MovieWindowRect) { return -1; }
void SetVolume(int64_t) {}
int PlayMci(const char*, MovieWindowRect) { return 0; }
void SetMciRect(MovieWindowRect) {}
}  // namespace

const MovieBackend kPlatformMovieBackend = {PlayGraph, Nothing, Nothing, NoEvents, SetRect, SetVolume,
                                            PlayMci,   Nothing, Nothing, SetVolume, SetMciRect};
