// Times the pack start-up and lookups at scale: a 50,000-entry pack plus an
// update pack replacing 1,000 of its entries, written with the pack writer
// into a scratch folder; then SetUpPacks, 10,000 lookups and 1,000 loads.
// Prints "figure pack_setup_ms" (the first set-up of the process, as at
// start-up) and "figure pack_lookup_us" (the best of ten rounds of the
// 10,000 lookups, the names made beforehand), both on the thread's CPU
// clock natively.
//   bench_packs [entries] [parent folder]
// The packs go to "qx_bench_packs" inside the parent folder (the system's
// temporary folder by default); only that subfolder is replaced and removed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <ctime>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/engine_globals.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "files/pack_writer.h"
#include "tools/common/direct_compression.h"

namespace fs = std::filesystem;
// <chrono> cannot be compiled with the Shift-JIS execution character set.
// The figures are timed on the thread's CPU clock where it is precise: on a
// shared machine the wall clock also counts other processes' turns on the
// core. Windows' thread clock ticks in 15.6 ms steps, so there the figures
// take the wall clock.
struct Clock {
  static double now() { return Read(CLOCK_MONOTONIC); }
  static double cpu() {
#ifdef _WIN32
    return Read(CLOCK_MONOTONIC);
#else
    return Read(CLOCK_THREAD_CPUTIME_ID);
#endif
  }
  static double Read(clockid_t id) {
    timespec ts;
    clock_gettime(id, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  }
};

static double Ms(double a, double b) { return b - a; }

// Page faults of the process so far (0 where the system does not say):
// fresh memory is what a first set-up pays for most on some machines.
static long MinorFaults() {
#ifndef _WIN32
  rusage u;
  if (getrusage(RUSAGE_SELF, &u) == 0) return u.ru_minflt;
#endif
  return 0;
}

static std::string Name(int i) {
  char buf[64];
  snprintf(buf, sizeof buf, "cg\\set%03d\\image%05d.png", i % 500, i);
  return buf;
}

int main(int argc, char** argv) {
  BindDirectCompression();
  int count = argc > 1 ? atoi(argv[1]) : 50000;
  if (count < 1 || count > 198000) {
    fprintf(stderr, "bench_packs: entries must be 1..198000 (the update pack adds about 1,000)\n");
    return 2;
  }
  fs::path folder = (argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) / "qx_bench_packs";
  fs::remove_all(folder);
  fs::create_directories(folder);

  std::vector<PackWriterEntry> entries(count), updates;
  for (int i = 0; i < count; ++i) {
    entries[i].name = Name(i);
    entries[i].data.assign(64 + i % 64, static_cast<uint8_t>(i));
    entries[i].type = 2;
  }
  for (int i = 0; i < count; i += count / 1000 > 0 ? count / 1000 : 1) {
    PackWriterEntry e = entries[i];
    e.data.assign(32, 0xEE);
    updates.push_back(e);
  }
  std::vector<uint8_t> image;
  std::string error;
  auto t0 = Clock::now();
  if (!BuildPackImage(entries, PackWriterOptions(), &image, &error) ||
      !WriteHostFile((folder / "data.qpf").string(), image) ||
      !BuildPackImage(updates, PackWriterOptions(), &image, &error) ||
      !WriteHostFile((folder / "update1.qpf").string(), image)) {
    fprintf(stderr, "bench_packs: writing failed: %s\n", error.c_str());
    return 1;
  }
  auto t1 = Clock::now();

  fs::current_path(folder);
  g_ProgramFolder[0] = '\0';
  long faults = MinorFaults();
  auto t2 = Clock::now(), c2 = Clock::cpu();
  int setup = SetUpPacks();
  auto t3 = Clock::now(), c3 = Clock::cpu();
  faults = MinorFaults() - faults;
  if (setup != 0) {
    fprintf(stderr, "bench_packs: set-up failed\n");
    return 1;
  }

  const int lookups = 10000, rounds = 10;
  std::vector<std::string> wanted(lookups);
  for (int k = 0; k < lookups; ++k) wanted[k] = Name(static_cast<int>((k * 7919u) % static_cast<unsigned>(count)));
  int found = 0;
  double bestRound = 1e300;
  for (int round = 0; round < rounds; ++round) {
    found = 0;
    auto t = Clock::cpu();
    for (int k = 0; k < lookups; ++k) {
      LocatedFile located{};
      if (FindPackEntry(&located, wanted[k].c_str()) == 2) ++found;
    }
    double ms = Ms(t, Clock::cpu());
    if (ms < bestRound) bestRound = ms;
  }
  auto t5 = Clock::now();
  const int loads = 1000;
  int loaded = 0;
  for (int k = 0; k < loads; ++k) {
    LocatedFile located{};
    std::string name = Name(static_cast<int>((k * 104729u) % static_cast<unsigned>(count)));
    if (FindPackEntry(&located, name.c_str()) == 2 && LoadPackEntry(&located, name.c_str()) == 0) {
      ++loaded;
      free(located.data);
    }
  }
  auto t6 = Clock::now();
  printf("entries %d (+%zu in update1.qpf)\n", count, updates.size());
  printf("write packs        %9.1f ms\n", Ms(t0, t1));
  printf("SetUpPacks         %9.2f ms (%.2f ms on the wall clock)\n", Ms(c2, c3), Ms(t2, t3));
  printf("%d lookups      %9.3f ms (%d found, %.3f us each, best of %d rounds)\n", lookups, bestRound, found,
         bestRound * 1000.0 / lookups, rounds);
  printf("%d find+load     %9.1f ms (%d loaded)\n", loads, Ms(t5, t6), loaded);
  printf("info pack_setup_page_faults %ld\n", faults);
  printf("figure pack_setup_ms %.2f\n", Ms(c2, c3));
  printf("figure pack_lookup_us %.3f\n", bestRound * 1000.0 / lookups);
  ResetPacks();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return found == lookups && loaded == loads ? 0 : 1;
}
