// emotetool sample OUT [FRAMES]   writes the sample character (its
//                                 timelines last FRAMES frames, default 60)
// emotetool info FILE             lists the parts and timelines of a file
// Exit code 0 on success, 1 when the work failed, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "emote_model.h"
#include "emote_model_write.h"

static int Usage() {
  std::fprintf(stderr, "usage: emotetool sample OUT [FRAMES] | emotetool info FILE\n");
  return 2;
}

static int Sample(const char* out, const char* framesText) {
  float frames = framesText ? (float)std::atof(framesText) : 60.0f;
  if (!(frames >= 1.0f && frames <= 100000.0f)) return Usage();
  std::vector<uint8_t> bytes = qxem::WriteModelBytes(qxem::SampleCharacter(frames));
  // Written beside the target first, so that a failed write leaves no half file.
  std::string part = std::string(out) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "emotetool: %s: cannot write\n", out);
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(part.c_str(), out) != 0) {
    std::remove(part.c_str());
    std::fprintf(stderr, "emotetool: %s: cannot write\n", out);
    return 1;
  }
  return 0;
}

static int Info(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "emotetool: %s: cannot read\n", path);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  qxem::Model m;
  if (qxem::ReadModel(bytes.data(), bytes.size(), &m) != 0) {
    std::fprintf(stderr, "emotetool: %s: not a character file\n", path);
    return 1;
  }
  for (int i = 0; i < m.partCount; ++i)
    std::printf("part %s %d,%d %ux%u\n", m.parts[i].name, m.parts[i].x, m.parts[i].y, m.parts[i].width,
                m.parts[i].height);
  static const char* const kProps[] = {"x", "y", "opacity"};
  for (int i = 0; i < m.timelineCount; ++i) {
    const qxem::Timeline& t = m.timelines[i];
    std::printf("timeline %s part=%s %s keys=%u end=%g\n", t.name, m.parts[t.part].name, kProps[t.property],
                t.keyCount, (double)t.keys[t.keyCount - 1].frame);
  }
  qxem::FreeModel(&m);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "sample") == 0) return Sample(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  return Usage();
}
