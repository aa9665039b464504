// The two movie back ends of the program, as the movie commands' table
// calls them: DirectShow (movie_directshow_win.cpp) and MCI's "MPEGVideo"
// device under the alias "kzmcimovie" (movie_mci_win.cpp).
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <cstdint>
#include "media/movie_geometry.h"

// DirectShow's events reach the main window as this message.
constexpr UINT kMovieGraphMessage = WM_APP + 1;

int PlayMovieGraph(HWND owner, const wchar_t* path, MovieWindowRect rect, int64_t volume, bool useVmr9);
void TeardownMovieGraph();
void StopMovieGraph();
int PollMovieGraphEvents();
int SetMovieWindowRect(MovieWindowRect rect);
void SetMovieGraphVolume(int64_t volume);

// What the DirectShow back end creates its filter graph (and the VMR-9
// filter) with: CoCreateInstance in process. Tests put a graph of their own
// in its place to see what the back end does with it.
extern HRESULT (*g_CreateMovieGraphObject)(REFCLSID clsid, REFIID iid, void** out);

// The MCI calls the MCI back end makes (mciSendCommandA, and
// mciSendStringA without a reply); tests put a recorder in their place.
struct MciCalls {
  MCIERROR (*sendCommand)(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
  MCIERROR (*sendString)(const char* command);
};
extern MciCalls g_MciCalls;

int PlayMciMovie(HWND window, const char* name, MovieWindowRect rect);
void CloseMciMovie();
void StopMciMovie();
void SetMciMovieVolume(int64_t volume);
void SetMciMovieRect(MovieWindowRect rect);

// Start-up: DirectShow, or MCI in an unattended run with KZ_TEST_MOVIE_MCI.
void ChooseMovieBackend();
