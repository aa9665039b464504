// Truncated and altered kzbin files: every start-up and a few runner passes
// over them must end in a report or a normal run, never in a crash or a
// sanitizer finding (the native build runs with AddressSanitizer and UBSan).
#include <gtest/gtest.h>
#include <random>
#include "vm/engine_config.h"
#include "vm/kzbin_format.h"
#include <cstring>
#include <string>
#include "vm/script_thread.h"
#include "flow_test_program.h"
#include "engine_fixture.h"

namespace {

// A damaged jump can make a script loop without ever waiting, which is a
// script that never ends, not a fault: the developer corner check, called
// every 1024 handler calls, serves as the watchdog that stops such a run.
int g_watchdogTicks = 0;
bool WatchdogTick(int32_t* x, int32_t* y) {
  if (++g_watchdogTicks > 64) g_StopFlag = 1;
  return false;
}

KzbinProgram MutationProgram() {
  KzbinProgram p = BaseProgram();
  DefineFlowCommands(&p);
  AddFlowErrorTexts(&p);
  auto ins = [](uint8_t slot, std::vector<KzbinArgument> args) {
    KzbinInstruction i;
    i.slot = slot;
    i.args = std::move(args);
    return i;
  };
  auto jump = [](uint8_t id, uint32_t target) {
    KzbinArgument a;
    a.id = id;
    a.fixedLength = true;
    a.length = target;
    return a;
  };
  p.scripts[0].code = {ins(15, {MakeArg(0, "v1001[1, 2, 3] * 2 + v1000[4]"), MakeArg(3, "1")}),
                       ins(66, {MakeArg(0, "\"a\" + str(v1002)", 4), MakeArg(1, "v1003[2]")}),
                       ins(42, {MakeArg(0, "\"NEXT\"", 3)}),
                       ins(43, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "3")}),
                       ins(28, {MakeArg(0, "60")}),
                       ins(55, {MakeArg(0, "2"), jump(1, 7)}),
                       ins(15, {MakeArg(0, "v1000[v1000[0]] - 1")}),
                       ins(58, {}),
                       ins(13, {}),
                       ins(79, {MakeArg(0, "v1000[1] + 1")})};
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  p.labels.push_back({"NEXT", 3, 0, 0, 0});
  p.labels.push_back({"SUB", 9, 0, 0, 0});
  return p;
}

void RunMutated(const std::string& file, const std::vector<uint8_t>& bytes) {
  ShutdownScriptVM();
  ResetCoreFloor();
  CreateStandingNodes();
  FixtureFiles()[file] = bytes;
  g_watchdogTicks = 0;
  if (StartScriptVM() == 0) RunPasses(3);
}

TEST(MutationTest, TruncatedAndAlteredFilesNeverCrash) {
  const KzbinProgram p = MutationProgram();
  g_EngineConfig.developerSwitch = 1;
  g_VmHost.cursorPosition = WatchdogTick;
  ServeProgram(p);
  const auto original = FixtureFiles();
  // The undamaged program runs its loop and call and ends with the exit
  // command, so that damage reaches every handler on the way.
  RunMutated(kKzeName, original.at(kKzeName));
  ASSERT_EQ(g_LastReportCode, 0u);
  ASSERT_EQ(g_StopFlag, 1);
  EXPECT_EQ(g_watchdogTicks, 0);
  std::mt19937 rng(12345);
  int cases = 0;
  for (const auto& f : original) {
    if (f.first == kKzcfgName) continue;
    const std::vector<uint8_t>& b = f.second;
    // Every truncation of the small files, a spread of them for big ones.
    size_t step = b.size() > 600 ? b.size() / 300 : 1;
    for (size_t n = 0; n < b.size(); n += step) {
      FixtureFiles() = original;
      RunMutated(f.first, std::vector<uint8_t>(b.begin(), b.begin() + n));
      ++cases;
    }
    for (int round = 0; round < 2000; ++round) {
      FixtureFiles() = original;
      std::vector<uint8_t> m = b;
      int flips = 1 + (int)(rng() % 4);
      for (int k = 0; k < flips && !m.empty(); ++k) {
        size_t at = rng() % m.size();
        m[at] = (rng() % 3 == 0) ? 0xFF : (uint8_t)rng();
      }
      RunMutated(f.first, m);
      ++cases;
    }
  }
  g_VmHost.cursorPosition = nullptr;
  g_EngineConfig.developerSwitch = 0;
  ShutdownScriptVM();
  ResetCoreFloor();
  EXPECT_GT(cases, 2000);
}

// What the configuration loader must make of a buffer: the screen size
// (0 x 0 or 128..8192 x 16..8192) and the threaded word (0 or 1) refuse
// with 901020, a title length above 128 with 901000, a title that runs past
// the buffer (or a buffer shorter than the fixed fields) with 104010; any
// other buffer is taken as it stands.
struct ConfigOutcome {
  int result;
  uint32_t report;
};
ConfigOutcome ExpectedConfigOutcome(const std::vector<uint8_t>& b) {
  if (b.size() < kCfgTitle) return {-2, 104010};
  uint32_t w = ReadU32(&b[kCfgWidth]), h = ReadU32(&b[kCfgHeight]);
  if (!(w == 0 && h == 0) && (w < 128 || w > 8192 || h < 16 || h > 8192)) return {1, 901020};
  uint16_t tl = ReadU16(&b[kCfgTitleLength]);
  if (tl > kEngineTitleMax) return {1, 901000};
  if (kCfgTitle + (size_t)tl > b.size()) return {-2, 104010};
  if (ReadU32(&b[kCfgThreaded]) > 1) return {1, 901020};
  return {0, 0};
}

void ExpectConfigTaken(const std::vector<uint8_t>& b, const EngineConfig& out, const std::string& what) {
  EXPECT_EQ(out.loaded, 1) << what;
  EXPECT_EQ(out.screenWidth, ReadU32(&b[kCfgWidth])) << what;
  EXPECT_EQ(out.screenHeight, ReadU32(&b[kCfgHeight])) << what;
  EXPECT_EQ(out.windowByte, b[kCfgWindowByte]) << what;
  EXPECT_EQ(out.threadedMode, b[kCfgThreaded]) << what;
  EXPECT_EQ(out.developerSwitch, b[kCfgDeveloper]) << what;
  EXPECT_EQ(out.soundKeepAlive, b[kCfgSoundKeepAlive]) << what;
  EXPECT_EQ(out.resizableFrame, b[kCfgResizable]) << what;
  EXPECT_EQ(out.frameStyle, b[kCfgFrameStyle]) << what;
  EXPECT_EQ(out.looseFilesFirstUnpacked, b[kCfgLooseUnpacked]) << what;
  EXPECT_EQ(out.looseFilesFirstPacked, b[kCfgLoosePacked]) << what;
  EXPECT_EQ(0, memcmp(out.imageExtensionOrder, &b[kCfgImageOrder], 8)) << what;
  EXPECT_EQ(0, memcmp(out.soundExtensionOrder, &b[kCfgSoundOrder], 4)) << what;
  std::string title((const char*)&b[kCfgTitle], ReadU16(&b[kCfgTitleLength]));
  title = title.c_str();  // the text ends at its first NUL
  EXPECT_EQ(std::string(out.title), title.empty() ? " " : title) << what;
}

TEST(MutationTest, EngineConfigParserOnDamagedBuffers) {
  KzbinConfig k;
  k.title = "QUELIX テスト";
  const std::vector<uint8_t> b = WriteKzcfg(k);
  ASSERT_GT(b.size(), kCfgTitle);
  std::mt19937 rng(7);
  EngineConfig out;
  int refused = 0, taken = 0;
  auto check = [&](const std::vector<uint8_t>& m, const std::string& what) {
    ResetCoreFloor();
    ConfigOutcome want = ExpectedConfigOutcome(m);
    int got = ParseEngineConfig(m.data(), m.size(), &out);
    EXPECT_EQ(got, want.result) << what;
    EXPECT_EQ(g_LastReportCode, want.report) << what;
    if (want.result == 0) {
      ExpectConfigTaken(m, out, what);
      ++taken;
    } else {
      ++refused;
    }
  };
  for (size_t n = 0; n <= b.size(); ++n) check(std::vector<uint8_t>(b.begin(), b.begin() + n), "cut at " + std::to_string(n));
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> m = b;
    size_t at = rng() % m.size();
    m[at] = (uint8_t)rng();
    check(m, "byte " + std::to_string(at) + " = " + std::to_string(m[at]));
  }
  // Both outcomes were reached, so the oracle was exercised either way.
  EXPECT_GT(refused, 100);
  EXPECT_GT(taken, 100);
  ResetCoreFloor();
}

}  // namespace
