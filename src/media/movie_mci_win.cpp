// The MCI back end of the movies: the "MPEGVideo" device opened under the
// alias "kzmcimovie" in a child window of the main window, with its end
// notified to that window as MM_MCINOTIFY.
#include <windows.h>
#include <mmsystem.h>
#include <digitalv.h>
#include <cstdio>
#include <cstring>
#include "media/movie_win.h"

namespace {
MCIDEVICEID g_device = 0;
const char kAlias[] = "kzmcimovie";

MCIERROR SystemSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  return mciSendCommandA(device, message, flags, params);
}
MCIERROR SystemSendString(const char* command) { return mciSendStringA(command, nullptr, 0, nullptr); }

void SendAliasCommand(const char* verb) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", verb, kAlias);
  g_MciCalls.sendString(text);
}
}  // namespace

MciCalls g_MciCalls = {SystemSendCommand, SystemSendString};

void CloseMciMovie() {
  // Nothing open: MCI is not woken for a close (every shutdown asks).
  if (!g_device) return;
  SendAliasCommand("stop");
  SendAliasCommand("close");
  g_device = 0;
}

void StopMciMovie() { SendAliasCommand("stop"); }

void SetMciMovieRect(MovieWindowRect r) {
  if (!g_device) return;
  // MCI reads the rectangle's last two fields as the width and the height,
  // not as its right and bottom edges.
  MCI_DGV_RECT_PARMS put = {};
  put.rc.left = r.x;
  put.rc.top = r.y;
  put.rc.right = r.width;
  put.rc.bottom = r.height;
  g_MciCalls.sendCommand(g_device, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, (DWORD_PTR)&put);
}

int PlayMciMovie(HWND window, const char* name, MovieWindowRect rect) {
  CloseMciMovie();
  MCI_DGV_OPEN_PARMSA open = {};
  char device[] = "MPEGVideo";
  char alias[sizeof kAlias];
  std::memcpy(alias, kAlias, sizeof kAlias);
  open.lpstrDeviceType = device;
  open.lpstrElementName = const_cast<char*>(name);
  open.lpstrAlias = alias;
  open.dwStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  open.hWndParent = window;
  if (g_MciCalls.sendCommand(0, MCI_OPEN,
                      MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                      (DWORD_PTR)&open) != 0)
    return 0;
  g_device = open.wDeviceID;
  SetMciMovieRect(rect);
  MCI_PLAY_PARMS play = {};
  play.dwCallback = (DWORD_PTR)window;
  g_MciCalls.sendCommand(g_device, MCI_PLAY, MCI_NOTIFY, (DWORD_PTR)&play);
  return 1;
}

void SetMciMovieVolume(int64_t volume) {
  char text[96];
  std::snprintf(text, sizeof text, "setaudio %s volume to %d", kAlias, (int)MciMovieVolume(volume));
  g_MciCalls.sendString(text);
}
