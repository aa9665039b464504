// qxtheorafix: writes movies made by the fixture code into a folder.
//   qxtheorafix seeds DIR   small Theora movies, plain, with sound and chained,
//                           and hostile ones: a first picture that does not
//                           decode, a coded frame far beyond its picture, a
//                           sound whose last granule position is near 2^62
//                           (fuzz seeds)
//   qxtheorafix set DIR     the movies the program's tests play: count30.ogv
//                           (90 frames at 30 fps), sound.ogv (the same with a
//                           Vorbis stream), chained.ogv (a size change after
//                           10 frames), truncated.ogv and damaged.ogv
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "tools/theora_fixtures/theora_fixtures.h"

static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "seeds") != 0 && strcmp(argv[1], "set") != 0)) {
    fprintf(stderr, "usage: qxtheorafix seeds|set DIR\n");
    return 2;
  }
  std::string dir = argv[2];
  bool ok = true;
  TheoraRecipe recipe;
  if (strcmp(argv[1], "seeds") == 0) {
    recipe.width = 16;
    recipe.height = 16;
    recipe.frames = 6;
    recipe.keyEvery = 3;
    ok &= Write(dir + "/small.ogv", MakeTheoraMovie(recipe));
    recipe.audio = true;
    ok &= Write(dir + "/sound.ogv", MakeTheoraMovie(recipe));
    TheoraRecipe a, b;
    a.width = a.height = 16;
    b.width = 32;
    b.height = 16;
    a.frames = b.frames = 3;
    b.serial = a.serial + 16;
    ok &= Write(dir + "/chained.ogv", ChainTheoraMovies(MakeTheoraMovie(a), MakeTheoraMovie(b)));
    recipe.audio = false;
    ok &= Write(dir + "/undecodable_first.ogv", UndecodableFirstFrame(MakeTheoraMovie(recipe)));
    std::vector<uint8_t> oversized = MakeTheoraMovie(recipe);
    SetTheoraHeader(&oversized, 257, 512, 16, 16, 0, 0);
    ok &= Write(dir + "/oversized_frame.ogv", oversized);
    recipe.audio = true;
    std::vector<uint8_t> far = MakeTheoraMovie(recipe);
    std::vector<OggPageSpot> pages = OggPages(far);
    if (pages.empty()) return 1;
    for (int i = 0; i < 8; ++i) far[pages.back().at + 6 + i] = i == 7 ? 0x40 : 0;
    RewriteOggChecksums(&far);
    ok &= Write(dir + "/far_granule.ogv", far);
  } else {
    std::vector<uint8_t> plain = MakeTheoraMovie(recipe);
    ok &= Write(dir + "/count30.ogv", plain);
    recipe.audio = true;
    ok &= Write(dir + "/sound.ogv", MakeTheoraMovie(recipe));
    TheoraRecipe a, b;
    a.frames = b.frames = 10;
    b.width = 32;
    b.height = 32;
    b.serial = a.serial + 16;
    b.firstNumber = 10;
    ok &= Write(dir + "/chained.ogv", ChainTheoraMovies(MakeTheoraMovie(a), MakeTheoraMovie(b)));
    ok &= Write(dir + "/truncated.ogv", TruncatedTheora(plain, TheoraDataStart(plain) + (plain.size() - TheoraDataStart(plain)) / 3));
    ok &= Write(dir + "/damaged.ogv", DamagedTheora(plain, 0, 64));
  }
  return ok ? 0 : 1;
}
