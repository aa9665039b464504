// bench_theora: cost of a Theora movie's frame in the frame step. Prints
//   figure tick_640x480_ms T     one movie tick's decode and copy into the
//                                layer (DecodeMovieFrame), every frame of a
//                                640 x 480 movie of moving gradients and
//                                checks at quality 40 in turn (mean per
//                                frame, the best of 5 runs)
//   figure movie_kbytes_per_frame K  that movie's size per frame
//   figure tick_skip2_640x480_ms T  the same when the clock moves two movie
//                                frames a tick (the engine slower than 30
//                                frames a second)
//   figure behind_640x480_ms T   a frame just behind the last one decoded,
//                                restarted from its key frame 62 frames
//                                before (the worst case of a key frame
//                                every 64)
// Times are the thread's processor time (the behind figure is the mean of
// 10 such restarts). The movie is a file in the current folder read the way
// the play command reads it; the library is TheoraLib's code linked in
// natively (run.sh beside it builds without the sanitizers) or the DLL
// under Wine.
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "app/engine_wiring.h"
#include "core/error_report.h"
#include "media/theora_library.h"
#include "media/theora_movie.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "tools/theora_fixtures/theora_fixtures.h"

namespace {

// The thread's processor time: on a shared machine the wall clock mostly
// measures the other programs.
double NowMs() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](const FILETIME& t) { return ((uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime) / 10000.0; };
  return ms(kernel) + ms(user);
#else
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
#endif
}

int Quiet(const char*, const char*, uint32_t) { return 1; }

}  // namespace

int main() {
  WireEngine();
  g_CoreHost.messageBox = Quiet;
  TheoraRecipe recipe;
  recipe.width = 640;
  recipe.height = 480;
  recipe.frames = 128;
  recipe.keyEvery = 64;
  recipe.textured = true;
  recipe.quality = 40;
  std::vector<uint8_t> movie = MakeTheoraMovie(recipe);
  const char* name = "bench_theora.ogv";
  FILE* f = std::fopen(name, "wb");
  if (!f || std::fwrite(movie.data(), 1, movie.size(), f) != movie.size()) return 1;
  std::fclose(f);
  if (CreateStandingNodes() != 0) return 1;
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/movie", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  InstallImageBuffer(r, ReallocLayerPixels(nullptr, 640, 480), 640, 480);
  int rc = 0;
  double tick = 1e30, skip = 1e30, behind = 1e30;
  for (int run = 0; run < 5 && rc == 0; ++run) {
    if (OpenTheoraMovie(name) != 0 || g_TheoraMovie.totalFrames != recipe.frames) {
      rc = 1;
      break;
    }
    double t0 = NowMs();
    for (int i = 0; i < recipe.frames; ++i) {
      g_TheoraMovie.currentFrame = i;
      DecodeMovieFrame(node);
    }
    double t1 = NowMs();
    for (int i = 0; i < recipe.frames; i += 2) {
      g_TheoraMovie.currentFrame = i;
      DecodeMovieFrame(node);
    }
    double t2 = NowMs(), back = 0;
    for (int k = 0; k < 10; ++k) {
      g_TheoraMovie.currentFrame = 127;
      DecodeMovieFrame(node);
      double t3 = NowMs();
      g_TheoraMovie.currentFrame = 126;
      DecodeMovieFrame(node);
      back += NowMs() - t3;
    }
    tick = std::min(tick, (t1 - t0) / recipe.frames);
    skip = std::min(skip, (t2 - t1) / (recipe.frames / 2));
    behind = std::min(behind, back / 10);
    CloseTheoraMovie();
  }
  std::remove(name);
  if (rc != 0) {
    std::printf("the movie did not open\n");
    return rc;
  }
  std::printf("figure tick_640x480_ms %.3f\n", tick);
  std::printf("figure tick_skip2_640x480_ms %.3f\n", skip);
  std::printf("figure behind_640x480_ms %.3f\n", behind);
  std::printf("figure movie_kbytes_per_frame %.1f\n", movie.size() / 1024.0 / recipe.frames);
  return 0;
}
