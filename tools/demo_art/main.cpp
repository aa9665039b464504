// Writes the sample game's pictures and sounds into a folder:
//   qxdemoart FOLDER
// makes every file MakeDemoFiles lists there (title.jpg, scene1.webp,
// scene2.bmp, the QCG character, the PNGs, bgm.ogg and se.wav) and
// FOLDER/files.lst, the list `qxpack build OUT --list` packs them from;
// and under FOLDER/loose the files that lie beside the program instead
// (the opening movie, movie/opening.ogv).
#include <cstdio>
#include "tools/demo_art/demo_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qxdemoart FOLDER\n");
    return 2;
  }
  if (!WriteDemoFiles(argv[1], "files.lst")) {
    std::fprintf(stderr, "qxdemoart: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
