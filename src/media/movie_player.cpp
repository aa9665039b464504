// The movie commands over the back-end table; see movie_player.h.
#include "media/movie_player.h"
#include <cstdio>
#include <cstring>
#include "core/error_report.h"
#include "core/file_system.h"
#include "core/frame_state.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/window_events.h"
#include "core/user_settings.h"
#include "vm/command_args.h"
#include "vm/value_ops.h"
#include "vm/variables.h"

// Starts on DirectShow at volume 256, which maps to 0 for the graph and to 1000 for MCI.
MovieState g_MovieState = {0, 256, 0, 0, 0, 0, {0}, 0};
const MovieBackend* g_MovieBackend = &kPlatformMovieBackend;

namespace {

enum PlayArg : int { kArgName = 0, kArgPlay = 1, kArgX = 2, kArgY = 3, kArgWidth = 4, kArgHeight = 5, kArgVolume = 6 };
constexpr int kInfoOut = 7;
constexpr int kInfoProbe = 6;

// An absent argument leaves the stored value alone; a present one goes through ApplyValueOp with
// the old value and the operator held in the argument's extra.
void ApplyRectArg(int id, int64_t* value) {
  if (ArgPresent(id)) *value = ApplyValueOp(Arg(id).extra, *value, ArgValue(id));
}

void ApplyVolume() {
  MovieState& m = g_MovieState;
  if (m.useMci) g_MovieBackend->setMciVolume(m.volume);
  else g_MovieBackend->setGraphVolume(m.volume);
}

// The back ends place the same rectangle differently: with 640 logical pixels shown over 1280 at
// origin 0, x 100 and width 320 become 200 and 640 for the graph, but 100 and 640 for MCI.
MovieWindowRect CurrentRect(bool forMci) {
  const MovieState& m = g_MovieState;
  MoviePresentArea area = CurrentPresentArea(forMci);
  return forMci ? MapMovieRectForMci(area, m.x, m.y, m.width, m.height)
                : MapMovieRectForGraph(area, m.x, m.y, m.width, m.height);
}

int PlayWithGraph() {
  MovieState& m = g_MovieState;
  int result = g_MovieBackend->playGraph(m.fileName, CurrentRect(false), m.volume,
                                         g_UserSettings.movieRendererSwitch != 0);
  if (result >= 0) {
    g_MoviePlaying = 1;
    return 0;
  }
  // The DirectShow back end gives -1 for an empty path and the native build for every play; other
  // codes, such as -100 for a file that will not render, are shown by number.
  if (result == -1) {
    ReportScriptError(101510, 0);
    return -1;
  }
  ShowMessageF("", "ムービー再生エラー (Error No.%d)", result);
  return -1;
}

int PlayWithMci() {
  MovieState& m = g_MovieState;
  m.mciOpen = g_MovieBackend->playMci(m.fileName, CurrentRect(true));
  if (!m.mciOpen) {
    // Nothing opened, so nothing will ever notify an end: a movie reported
    // as playing here would hold the frame step and a waiting script for
    // ever. Reported as the DirectShow path reports a file it cannot play.
    g_MoviePlaying = 0;
    ReportScriptError(101510, 0);
    return -1;
  }
  // Sent after the open because the volume command addresses the device by its alias, which exists
  // only from then on.
  g_MovieBackend->setMciVolume(m.volume);
  g_MoviePlaying = 1;
  return 0;
}

}  // namespace

MoviePresentArea CurrentPresentArea(bool forMci) {
  if (forMci && g_FullScreen)
    return FullScreenMovieArea(g_DesktopWidth, g_DesktopHeight, g_ScreenGeometry.logicalWidth, g_ScreenGeometry.logicalHeight);
  MoviePresentArea a;
  // Half the spare client space goes on each side: a client width of 1920 with a presentation of
  // 1440 gives origin 240.
  a.originX = (g_ScreenGeometry.clientWidth - g_ScreenGeometry.presentationWidth) / 2;
  a.originY = (g_ScreenGeometry.clientHeight - g_ScreenGeometry.presentationHeight) / 2;
  a.width = g_ScreenGeometry.presentationWidth;
  a.height = g_ScreenGeometry.presentationHeight;
  a.logicalWidth = g_ScreenGeometry.logicalWidth;
  a.logicalHeight = g_ScreenGeometry.logicalHeight;
  return a;
}

int CmdMoviePlay() {
  if (FetchCommandArgs(kMoviePlaySlot) != 0) return -1;
  MovieState& m = g_MovieState;
  // The rectangle is only stored here; a window already open keeps its place until the next play
  // or MoveMovieWindow.
  ApplyRectArg(kArgX, &m.x);
  ApplyRectArg(kArgY, &m.y);
  ApplyRectArg(kArgWidth, &m.width);
  ApplyRectArg(kArgHeight, &m.height);
  if (ArgPresent(kArgName)) {
    char name[kPathMax + 1];
    NormaliseMovieName(name, sizeof name, ArgText(kArgName));
    MoviePresentArea area = CurrentPresentArea(false);
    // A newly named movie does not inherit the last one's rectangle: each side not given falls
    // back to the whole logical screen.
    if (!ArgPresent(kArgX)) m.x = 0;
    if (!ArgPresent(kArgY)) m.y = 0;
    if (!ArgPresent(kArgWidth)) m.width = area.logicalWidth;
    if (!ArgPresent(kArgHeight)) m.height = area.logicalHeight;
    FILE* f = OpenFileForRead(name);
    // A file that cannot be opened ends the command without an error: the kept name and the
    // playing flag stay, and the volume and play arguments are not looked at.
    if (!f) return 0;
    std::fclose(f);
    std::memcpy(m.fileName, name, sizeof m.fileName);
    g_MoviePlaying = 0;
  }
  if (ArgPresent(kArgVolume)) {
    // Stored before the play below, so that a movie started by the same command begins at this
    // volume.
    m.volume = ArgValue(kArgVolume);
    ApplyVolume();
  }
  if (!ArgPresent(kArgPlay)) return 0;
  int64_t play = ArgValue(kArgPlay);
  // Stopping keeps the file name, so a later play of 1 without a name opens the same movie again.
  if (play == 0) {
    if (m.useMci) g_MovieBackend->stopMci();
    else g_MovieBackend->stopGraph();
    g_MoviePlaying = 0;
    return 0;
  }
  if (play != 1) return 0;
  return m.useMci ? PlayWithMci() : PlayWithGraph();
}

int CmdMovieStop() {
  if (FetchCommandArgs(kMovieStopSlot) != 0) return -1;
  MovieState& m = g_MovieState;
  if (m.useMci) g_MovieBackend->closeMci();
  else g_MovieBackend->teardownGraph();
  m.fileName[0] = 0;
  g_MoviePlaying = 0;
  m.mciOpen = 0;
  // The volume returns to its start value, while the rectangle is kept for the next command.
  m.volume = 256;
  return 0;
}

int CmdMovieInfo() {
  if (FetchCommandArgs(kMovieInfoSlot) != 0) return -1;
  if (!ArgPresent(kInfoOut)) return 0;
  uint32_t var = Arg(kInfoOut).refVariable;
  int64_t element = Arg(kInfoOut).refElement;
  const MovieState& m = g_MovieState;
  const int64_t values[] = {g_MoviePlaying, m.x, m.y, m.width, m.height, m.volume};
  // The ids index values directly and the first one present wins: with 2 and 5 both given, only y
  // is stored. The file probe is reached when none of these six is present.
  for (int id = 0; id <= 5; ++id) {
    if (ArgPresent(id)) {
      SetNumberElement(var, element, values[id]);
      return 0;
    }
  }
  if (ArgPresent(kInfoProbe)) SetNumberElement(var, element, ProbeMpegFile(ArgText(kInfoProbe)));
  return 0;
}

int CmdEvalOnly76() { return FetchCommandArgs(kMovieEvalOnlySlot) != 0 ? -1 : 0; }

void OnMovieGraphNotify() {
  if (g_MovieBackend->pollGraphEvents() == 1) g_MoviePlaying = 0;
}

void OnMciNotify(uintptr_t wParam) {
  // MCI_NOTIFY_SUCCESSFUL
  if (g_MovieState.mciOpen && wParam == 1) g_MoviePlaying = 0;
}

void MoveMovieWindow() {
  MovieState& m = g_MovieState;
  if (m.useMci) {
    if (m.mciOpen) g_MovieBackend->setMciRect(CurrentRect(true));
  } else {
    // Needs no check for an open movie: the DirectShow back end returns -1 when it has no video
    // window.
    g_MovieBackend->setGraphWindowRect(CurrentRect(false));
  }
}

// Closes both back ends whatever useMci says; each close does nothing when its back end holds no
// movie.
void CloseMovies() {
  g_MovieBackend->teardownGraph();
  g_MovieBackend->closeMci();
  g_MovieState.mciOpen = 0;
  g_MoviePlaying = 0;
}
