// The DirectX release rule over tables of system folders (file name to
// version), and the version arithmetic it stands on.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include "core/directx_probe.h"

namespace {

// Each case models a system as a map from file name to packed 64-bit version. ReadFromTable
// receives that map through the probe's context pointer, so the rule in ProbeDirectXRelease is
// exercised without reading installed files. The first test pins the packing and ordering of
// versions, on which the threshold cases of the second one depend.
typedef std::map<std::string, uint64_t> SystemFolder;

// False means the file is absent and leaves *version unwritten. Presence is separate from the
// number: the d3d9 case stores version 0 and still yields release 9.
bool ReadFromTable(const char* file, uint64_t* version, void* context) {
  const SystemFolder* folder = (const SystemFolder*)context;
  auto it = folder->find(file);
  if (it == folder->end()) return false;
  *version = it->second;
  return true;
}

uint64_t V(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return MakeVersion64(a, b, c, d); }

TEST(DirectXProbe, VersionArithmetic) {
  EXPECT_EQ(V(4, 8, 1, 881), 0x0004000800010371ull);
  EXPECT_EQ(CompareVersion64(V(5, 1, 2258, 400), V(5, 1, 2258, 400)), 0);
  EXPECT_EQ(CompareVersion64(V(5, 1, 2258, 401), V(5, 1, 2258, 400)), 1);
  EXPECT_EQ(CompareVersion64(V(4, 9, 0, 0), V(5, 0, 0, 0)), -1);
  // The low half compares unsigned: 0x8000 in part c is above 0x7FFF.
  EXPECT_EQ(CompareVersion64(V(4, 0, 0x8000, 0), V(4, 0, 0x7FFF, 0xFFFF)), 1);
  // The high half is unsigned too: read as signed, a top part of 0xFFFF would be negative and sort
  // below 1.
  EXPECT_EQ(CompareVersion64(V(0xFFFF, 0, 0, 0), V(1, 0, 0, 0)), 1);
}

TEST(DirectXProbe, ReleaseFromTheSystemFiles) {
  struct Case {
    const char* what;
    SystemFolder folder;
    int32_t major, minor;
    char letter;
  } cases[] = {
      {"nothing", {}, 0, 0, ' '},
      {"ddraw below release 1", {{"ddraw.dll", V(4, 2, 0, 94)}}, 0, 0, ' '},
      {"release 1", {{"ddraw.dll", V(4, 2, 0, 95)}}, 1, 0, ' '},
      {"release 3a", {{"ddraw.dll", V(4, 4, 0, 68)}, {"d3drg8x.dll", V(4, 4, 0, 70)}}, 3, 0, 'a'},
      {"6.1a", {{"ddraw.dll", V(4, 6, 0, 436)}, {"dplayx.dll", V(4, 6, 3, 518)}}, 6, 1, 'a'},
      {"ddraw 5.1.2258.400 without d3d9", {{"ddraw.dll", V(5, 1, 2258, 400)}}, 8, 0, ' '},
      {"ddraw 5.1.2258.399", {{"ddraw.dll", V(5, 1, 2258, 399)}}, 7, 0, ' '},
      // Passes every test up to 7; the release-8 test wants top part 4 or 5.
      {"ddraw 6.0.0.0 alone", {{"ddraw.dll", V(6, 0, 0, 0)}}, 7, 0, ' '},
      {"d3d8 8.1a under top 4", {{"ddraw.dll", V(4, 8, 0, 400)}, {"d3d8.dll", V(4, 8, 1, 901)}}, 8, 1, 'a'},
      {"d3d8 with top 6 is no 8.1", {{"ddraw.dll", V(4, 8, 0, 400)}, {"d3d8.dll", V(6, 0, 0, 0)}}, 8, 0, ' '},
      {"8.1b", {{"ddraw.dll", V(5, 1, 2600, 0)}, {"mpg2splt.ax", V(6, 3, 1, 885)}}, 8, 1, 'b'},
      {"8.2", {{"ddraw.dll", V(5, 1, 2600, 0)}, {"dpnet.dll", V(5, 2, 3677, 134)}}, 8, 2, ' '},
      // The later test wins even when an earlier one names a higher minor.
      {"8.1b then a dpnet below 8.2",
       {{"ddraw.dll", V(5, 1, 2600, 0)}, {"mpg2splt.ax", V(6, 3, 1, 885)}, {"dpnet.dll", V(5, 2, 3677, 133)}},
       8,
       1,
       'b'},
      {"d3d9 whatever else", {{"d3d9.dll", 0}}, 9, 0, ' '},
      {"d3d9 over an old ddraw", {{"ddraw.dll", V(4, 2, 0, 95)}, {"d3d9.dll", V(1, 0, 0, 0)}}, 9, 0, ' '},
  };
  for (const Case& c : cases) {
    // None of these starting values is a valid answer, so a case passes only if the probe writes
    // all three outputs, even when it recognises nothing.
    int32_t major = -1, minor = -1;
    char letter = '?';
    ProbeDirectXRelease(ReadFromTable, (void*)&c.folder, &major, &minor, &letter);
    EXPECT_EQ(major, c.major) << c.what;
    EXPECT_EQ(minor, c.minor) << c.what;
    EXPECT_EQ(letter, c.letter) << c.what;
  }
}

TEST(DirectXProbe, NoReaderRecognisesNothing) {
  int32_t major = -1, minor = -1;
  char letter = '?';
  ProbeDirectXRelease(nullptr, nullptr, &major, &minor, &letter);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(letter, ' ');
}

}  // namespace
