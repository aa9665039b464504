// Movies in a child video window over the main window: the one movie state,
// the four script commands (CmdMoviePlay 70, CmdMovieStop 71, CmdMovieInfo
// 72, CmdEvalOnly76 76) and the entry points the window procedure and the
// shutdown call. The playing itself goes through a back-end table:
// DirectShow (the build's choice) or MCI's "MPEGVideo" device, both in the
// program (movie_directshow_win.cpp, movie_mci_win.cpp); the native build
// has none that plays.
#pragma once
#include <cstdint>
#include "core/engine_globals.h"
#include "media/movie_geometry.h"

constexpr int kMoviePlaySlot = 70;
constexpr int kMovieStopSlot = 71;
constexpr int kMovieInfoSlot = 72;
constexpr int kMovieEvalOnlySlot = 76;

struct MovieState {
  uint8_t useMci;       // the back-end switch: 0 DirectShow, 1 MCI
  int64_t volume;       // 0..256
  int64_t x, y, width, height;  // logical screen
  char fileName[kPathMax + 1];
  int32_t mciOpen;      // nonzero while an MCI movie is open
};
extern MovieState g_MovieState;

// The operations a back end offers; paths are Shift-JIS as the scripts gave
// them (the back end converts them for the system).
struct MovieBackend {
  // DirectShow: 0, or a negative code (-1 empty path, -2.. creation steps,
  // -100 the file could not be rendered).
  int (*playGraph)(const char* path, MovieWindowRect rect, int64_t volume, bool useVmr9);
  void (*teardownGraph)();
  void (*stopGraph)();
  // 1 when the movie ended (the graph is then torn down).
  int (*pollGraphEvents)();
  int (*setGraphWindowRect)(MovieWindowRect rect);
  void (*setGraphVolume)(int64_t volume);
  // MCI: 1 opened and playing, 0 failed.
  int (*playMci)(const char* name, MovieWindowRect rect);
  void (*closeMci)();
  void (*stopMci)();
  void (*setMciVolume)(int64_t volume);
  void (*setMciRect)(MovieWindowRect rect);
};
// The program's back end; tests may put their own in its place.
extern const MovieBackend* g_MovieBackend;
extern const MovieBackend kPlatformMovieBackend;

// Window 0's presentation area now: the picture centred in the client
// area; for MCI in full screen, the logical aspect fitted to the screen.
MoviePresentArea CurrentPresentArea(bool forMci);

int CmdMoviePlay();
int CmdMovieStop();
int CmdMovieInfo();
int CmdEvalOnly76();

// WM_APP + 1 from DirectShow: the end of the movie clears the playing flag.
void OnMovieGraphNotify();
// MM_MCINOTIFY: a successful end of an open MCI movie clears the playing flag.
void OnMciNotify(uintptr_t wParam);
// The main window changed size: the video window follows its rectangle.
void MoveMovieWindow();
// Shutdown: the graph is torn down and the MCI alias closed.
void CloseMovies();
