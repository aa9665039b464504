// qxmoviefix: writes the movie fixtures as files.
//   qxmoviefix avi OUT [FRAMES [FPS]]     64 × 48 colour-numbered frames
//   qxmoviefix swf OUT [FRAMES [RATE]]    320 × 240, "quelixe" = frame number at every frame
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "movie_fixtures.h"

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "avi") != 0 && std::strcmp(argv[1], "swf") != 0)) {
    std::fprintf(stderr, "usage: qxmoviefix avi|swf OUT [FRAMES [RATE]]\n");
    return 2;
  }
  int frames = argc > 3 ? std::atoi(argv[3]) : 20;
  int rate = argc > 4 ? std::atoi(argv[4]) : 10;
  if (frames < 1 || frames > 65535 || rate < 1 || rate > 255) {
    std::fprintf(stderr, "qxmoviefix: frames 1..65535, rate 1..255\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (argv[1][0] == 'a') {
    bytes = MakeColourAvi(64, 48, rate, frames);
  } else {
    SwfRecipe recipe;
    recipe.frames = frames;
    recipe.frameRate = rate;
    for (int f = 0; f < frames; ++f) recipe.assignments.push_back({f, "quelixe", "", true, f});
    bytes = MakeSwf(recipe);
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "qxmoviefix: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
