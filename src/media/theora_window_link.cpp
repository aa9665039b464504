// What the Theora commands read of the window movies (DirectShow and MCI):
// their playing flag and volume, the stored movie width and height, and the
// MPEG probe. The window movies own these; this file is the one place that
// reaches them, so that the Theora code stays apart from their back ends.
#include "media/theora_movie.h"
#include "core/engine_globals.h"
#include "core/file_system.h"
#include "core/sjis.h"
#include <cstdio>
#include <cstring>

namespace {
int64_t g_storedWidth = 0, g_storedHeight = 0;
}

// No window movie plays in this build: nothing sets a playing flag, and the
// volume stays at its start value.
uint8_t WindowMoviePlaying() { return 0; }
int64_t WindowMovieVolume() { return 256; }
int64_t* StoredMovieWidth() { return &g_storedWidth; }
int64_t* StoredMovieHeight() { return &g_storedHeight; }

int ProbeMovieMpeg(const char* name) {
  char path[2 * kPathMax + 2];
  size_t folder = std::strlen(g_ProgramFolder), len = std::strlen(name);
  if (folder + len >= sizeof path) return 0;
  std::memcpy(path, g_ProgramFolder, folder);
  std::memcpy(path + folder, name, len + 1);
  ToLowerSjis(path + folder);
  const unsigned char* p = (const unsigned char*)path;
  for (size_t i = folder; i < folder + len; i += SjisStep(p, i, folder + len))
    if (path[i] == '/') path[i] = '\\';
  FILE* f = OpenFileForRead(path);
  if (!f) return 0;
  unsigned char head[5];
  size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got == 5 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA) {
    if ((head[4] >> 4) == 2) return 1;
    if ((head[4] >> 6) == 1) return 2;
  }
  return 255;
}
