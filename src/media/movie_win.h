// The two movie back ends of the program, as the movie commands' table
// calls them: DirectShow (movie_directshow_win.cpp) and MCI's "MPEGVideo"
// device under the alias "kzmcimovie" (movie_mci_win.cpp).
#pragma once
#include <windows.h>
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

int PlayMciMovie(HWND window, const char* name, MovieWindowRect rect);
void CloseMciMovie();
void StopMciMovie();
void SetMciMovieVolume(int64_t volume);
void SetMciMovieRect(MovieWindowRect rect);

// Start-up: DirectShow, or MCI in an unattended run with KZ_TEST_MOVIE_MCI.
void ChooseMovieBackend();
