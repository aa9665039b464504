// Writes the sample game's pictures into a folder: qxdemoart FOLDER makes
// FOLDER/title.jpg and FOLDER/sprite.png.
#include <cstdio>
#include <string>
#include "tools/demo_art/demo_art.h"

static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qxdemoart FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!Write(dir + "/title.jpg", MakeDemoTitle()) || !Write(dir + "/sprite.png", MakeDemoSprite())) {
    std::fprintf(stderr, "qxdemoart: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
