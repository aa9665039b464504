// qxsoundfix: writes sound files made by the fixture code into a folder.
//   qxsoundfix seeds DIR   small WAV and Ogg files (fuzz seeds)
//   qxsoundfix demo DIR    the sample game's music (bgm.ogg) and effect (se.wav)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "tools/sound_fixtures/sound_fixtures.h"

static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "seeds") != 0 && strcmp(argv[1], "demo") != 0)) {
    fprintf(stderr, "usage: qxsoundfix seeds|demo DIR\n");
    return 2;
  }
  std::string dir = argv[2];
  bool ok = true;
  if (strcmp(argv[1], "seeds") == 0) {
    ok &= Write(dir + "/ramp.wav", MakeWave(WaveRecipe{}, RampSamples(400)));
    WaveRecipe st;
    st.channels = 2;
    st.bits = 8;
    st.rate = 11025;
    st.extraChunkBeforeData = true;
    ok &= Write(dir + "/stereo8.wav", MakeWave(st, std::vector<uint8_t>(300, 128)));
    ok &= Write(dir + "/adpcm.wav", MakeImaAdpcmWave(ToneSamples(1, 8000, 0.1, 400), 8000));
    ok &= Write(dir + "/tone.ogg", MakeOgg(ToneSamples(1, 8000, 0.2, 400), 1, 8000, 7, 0.0f));
    std::vector<uint8_t> chained = MakeOgg(ToneSamples(1, 8000, 0.1, 300), 1, 8000, 1, 0.0f);
    std::vector<uint8_t> second = MakeOgg(ToneSamples(2, 8000, 0.1, 500), 2, 8000, 2, 0.0f);
    chained.insert(chained.end(), second.begin(), second.end());
    ok &= Write(dir + "/chained.ogg", chained);
  } else {
    ok &= Write(dir + "/bgm.ogg", MakeDemoMusic());
    ok &= Write(dir + "/se.wav", MakeDemoEffect());
  }
  if (!ok) fprintf(stderr, "qxsoundfix: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
