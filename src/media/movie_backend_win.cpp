// The program's movie back-end table: DirectShow or MCI in the main window.
// Unattended runs with KZ_TEST_MOVIE_MCI take the MCI back end, so that
// both are tested; a player's run always has the build's DirectShow.
#include <windows.h>
#include "core/engine_windows_win.h"
#include "core/test_log.h"
#include "media/movie_player.h"
#include "media/movie_win.h"

namespace {

int PlayGraph(const char* path, MovieWindowRect rect, int64_t volume, bool useVmr9) {
  wchar_t wide[kPathMax + 1];
  int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathMax + 1);
  if (n <= 0) wide[0] = 0;
  return PlayMovieGraph(g_MainWindow, wide, rect, volume, useVmr9);
}

int PlayMci(const char* name, MovieWindowRect rect) { return PlayMciMovie(g_MainWindow, name, rect); }

}  // namespace

const MovieBackend kPlatformMovieBackend = {PlayGraph,    TeardownMovieGraph, StopMovieGraph,
                                            PollMovieGraphEvents, SetMovieWindowRect, SetMovieGraphVolume,
                                            PlayMci,      CloseMciMovie,      StopMciMovie,
                                            SetMciMovieVolume, SetMciMovieRect};

void ChooseMovieBackend() {
  g_MovieState.useMci = TestLogActive() && GetEnvironmentVariableA("KZ_TEST_MOVIE_MCI", nullptr, 0) > 0 ? 1 : 0;
}
