// Writes the sample game's pictures into a folder: qxdemoart FOLDER makes
// FOLDER/title.jpg, sprite.png, msgwin.png and msgtext.png.
#include <cstdio>
#include "tools/demo_art/demo_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qxdemoart FOLDER\n");
    return 2;
  }
  if (!WriteDemoPictures(argv[1])) {
    std::fprintf(stderr, "qxdemoart: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
