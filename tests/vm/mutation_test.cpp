// Truncated and altered kzbin files: every start-up and a few runner passes
// over them must end in a report or a normal run, never in a crash or a
// sanitizer finding (the native build runs with AddressSanitizer and UBSan).
#include <gtest/gtest.h>
#include <random>
#include "vm/engine_config.h"
#include "vm/script_thread.h"
#include "flow_test_program.h"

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
  ResetReports();
  CreateStandingNodes();
  FixtureFiles()[file] = bytes;
  g_watchdogTicks = 0;
  if (StartScriptVM() == 0) RunPasses(3);
}

TEST(MutationTest, TruncatedAndAlteredFilesNeverCrash) {
  const KzbinProgram p = MutationProgram();
  g_EngineConfig.developerSwitch = 1;
  g_CursorPositionHook = WatchdogTick;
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
  g_CursorPositionHook = nullptr;
  g_EngineConfig.developerSwitch = 0;
  ShutdownScriptVM();
  ResetReports();
  EXPECT_GT(cases, 2000);
}

TEST(MutationTest, EngineConfigParserOnDamagedBuffers) {
  KzbinConfig k;
  std::vector<uint8_t> b = WriteKzcfg(k);
  std::mt19937 rng(7);
  EngineConfig out;
  for (size_t n = 0; n <= b.size(); ++n) ParseEngineConfig(b.data(), n, &out);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> m = b;
    m[rng() % m.size()] = (uint8_t)rng();
    ParseEngineConfig(m.data(), m.size(), &out);
  }
  ResetReports();
  SUCCEED();
}

}  // namespace
