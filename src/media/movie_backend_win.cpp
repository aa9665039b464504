// The program's movie back-end table: DirectShow or MCI in the main window.
// Unattended runs with KZ_TEST_MOVIE_MCI take the MCI back end, so that
// both are tested; a player's run always has the build's DirectShow.
#include <windows.h>
#include "core/main_window_win.h"
#include "core/test_log.h"
#include "media/movie_player.h"
#include "media/main_thread_call_win.h"
#include "media/movie_win.h"

namespace {

// Every call runs on the main thread, which owns the graph and its window.
int PlayGraph(const char* path, MovieWindowRect rect, int64_t volume, bool useVmr9) {
  wchar_t wide[kPathMax + 1];
  int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathMax + 1);
  if (n <= 0) wide[0] = 0;
  int result = 0;
  auto call = [&] { result = PlayMovieGraph(HostMainWindow(), wide, rect, volume, useVmr9); };
  OnMainThread(call);
  return result;
}
void Teardown() {
  auto call = [] { TeardownMovieGraph(); };
  OnMainThread(call);
}
void StopGraph() {
  auto call = [] { StopMovieGraph(); };
  OnMainThread(call);
}
int PollEvents() {
  int result = 0;
  auto call = [&] { result = PollMovieGraphEvents(); };
  OnMainThread(call);
  return result;
}
int SetGraphRect(MovieWindowRect rect) {
  int result = 0;
  auto call = [&] { result = SetMovieWindowRect(rect); };
  OnMainThread(call);
  return result;
}
void SetGraphVolume(int64_t volume) {
  auto call = [&] { SetMovieGraphVolume(volume); };
  OnMainThread(call);
}
int PlayMci(const char* name, MovieWindowRect rect) {
  int result = 0;
  auto call = [&] { result = PlayMciMovie(HostMainWindow(), name, rect); };
  OnMainThread(call);
  return result;
}
void CloseMci() {
  auto call = [] { CloseMciMovie(); };
  OnMainThread(call);
}
void StopMci() {
  auto call = [] { StopMciMovie(); };
  OnMainThread(call);
}
void SetMciVolume(int64_t volume) {
  auto call = [&] { SetMciMovieVolume(volume); };
  OnMainThread(call);
}
void SetMciRect(MovieWindowRect rect) {
  auto call = [&] { SetMciMovieRect(rect); };
  OnMainThread(call);
}

}  // namespace

const MovieBackend kPlatformMovieBackend = {PlayGraph, Teardown, StopGraph,    PollEvents, SetGraphRect, SetGraphVolume,
                                            PlayMci,   CloseMci, StopMci,      SetMciVolume, SetMciRect};

void ChooseMovieBackend() {
  g_MovieState.useMci = TestLogActive() && GetEnvironmentVariableA("KZ_TEST_MOVIE_MCI", nullptr, 0) > 0 ? 1 : 0;
}
