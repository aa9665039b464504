// The DirectShow back end of the movies: one filter graph that renders the
// file, its video window made a child of the main window, its events posted
// to the main window as WM_APP + 1, and its volume.
#include <windows.h>
#include <dshow.h>
#include <cmath>
#include "media/movie_player.h"
#include "media/movie_win.h"

namespace {

struct MovieGraph {
  IGraphBuilder* builder;
  IMediaControl* control;
  IMediaEventEx* events;
  IVideoWindow* window;
  IBasicAudio* audio;
  IBaseFilter* vmr9;
};
MovieGraph g_graph = {};

HRESULT CreateFromSystem(REFCLSID clsid, REFIID iid, void** out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// The events after which the graph plays no more: its end, the user's
// abort, and an abort on an error (a decoder that fails mid-movie), which
// would otherwise leave the frame step held with nothing playing.
bool EndsTheMovie(long code) {
  return code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT || code == EC_ERRORABORTEX;
}

// A play that fails part-way leaves no graph behind: once the video window
// was shown, it would stay on the screen over a movie that never plays.
int Failed(int code) {
  TeardownMovieGraph();
  return code;
}

template <typename T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

HRESULT (*g_CreateMovieGraphObject)(REFCLSID clsid, REFIID iid, void** out) = CreateFromSystem;

void SetMovieGraphVolume(int64_t volume) {
  if (g_graph.audio) g_graph.audio->put_Volume(MovieGraphVolume(volume));
}

int SetMovieWindowRect(MovieWindowRect r) {
  if (!g_graph.window) return -1;
  if (FAILED(g_graph.window->SetWindowPosition(r.x, r.y, r.width, r.height))) return -1;
  g_graph.window->put_Width(r.width);
  g_graph.window->put_Height(r.height);
  return 0;
}

void TeardownMovieGraph() {
  if (g_graph.events) g_graph.events->SetNotifyWindow(0, 0, 0);
  ReleaseInto(g_graph.events);
  if (g_graph.control) g_graph.control->Stop();
  if (g_graph.window) {
    g_graph.window->put_Visible(OAFALSE);
    g_graph.window->put_MessageDrain(0);
    // The video window must not outlive the graph as a child of ours.
    g_graph.window->put_Owner(0);
  }
  ReleaseInto(g_graph.vmr9);
  ReleaseInto(g_graph.window);
  ReleaseInto(g_graph.control);
  ReleaseInto(g_graph.builder);
  ReleaseInto(g_graph.audio);
}

void StopMovieGraph() {
  if (g_graph.control) g_graph.control->Stop();
}

int PollMovieGraphEvents() {
  if (!g_graph.events) return 0;
  long code;
  LONG_PTR p1, p2;
  while (g_graph.events && SUCCEEDED(g_graph.events->GetEvent(&code, &p1, &p2, 0))) {
    g_graph.events->FreeEventParams(code, p1, p2);
    if (EndsTheMovie(code)) {
      TeardownMovieGraph();
      return 1;
    }
  }
  return 0;
}

int PlayMovieGraph(HWND owner, const wchar_t* path, MovieWindowRect rect, int64_t volume, bool useVmr9) {
  if (!path || !path[0]) return -1;
  TeardownMovieGraph();
  MovieGraph& g = g_graph;
  if (FAILED(g_CreateMovieGraphObject(CLSID_FilterGraph, IID_IGraphBuilder, (void**)&g.builder))) return Failed(-2);
  if (FAILED(g.builder->QueryInterface(IID_IMediaControl, (void**)&g.control))) return Failed(-3);
  if (useVmr9) {
    if (FAILED(g_CreateMovieGraphObject(CLSID_VideoMixingRenderer9, IID_IBaseFilter, (void**)&g.vmr9)))
      return Failed(-4);
    if (FAILED(g.builder->AddFilter(g.vmr9, L"VMR-9"))) return Failed(-5);
  }
  if (FAILED(g.builder->RenderFile(path, nullptr))) return Failed(-100);
  if (FAILED(g.builder->QueryInterface(IID_IMediaEventEx, (void**)&g.events))) return Failed(-10);
  if (FAILED(g.builder->QueryInterface(IID_IVideoWindow, (void**)&g.window))) return Failed(-11);
  if (FAILED(g.builder->QueryInterface(IID_IBasicAudio, (void**)&g.audio))) return Failed(-12);
  g.window->put_Owner((OAHWND)owner);
  g.window->put_WindowStyle(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  SetMovieWindowRect(rect);
  g.window->put_Visible(OATRUE);
  g.window->SetWindowForeground(OATRUE);
  if (FAILED(g.events->SetNotifyWindow((OAHWND)owner, kMovieGraphMessage, 0))) return Failed(-107);
  SetMovieGraphVolume(volume);
  if (FAILED(g.control->Run())) return Failed(-108);
  return 0;
}
