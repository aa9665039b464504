// bench_vm: speed of the script machine's hot path. Runs counted loops of
// 10^7 iterations (or the count given as the first argument) of an integer
// assignment "x = a + b * 2", of a string concatenation, of a
// three-dimensional indexed read and of a plain copy "x = a" (the cost of
// the loop and the assignment without arithmetic), each loop being one
// assignment and one LOOP END per iteration, and prints iterations and
// instructions per second, each the best of five runs.
// Natively it then times the same integer loop in Lua 5.4 with locals
// (lua5.4, best of five runs in its own process, os.clock) and prints
// "figure vm_vs_lua_locals" = Lua's time / ours (above 1: ours is faster).
// Both sides are timed on the CPU clock: on a shared machine the wall clock
// also counts other processes' turns on the core.
//   bench_vm [ITERATIONS [CASE]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "scene/object_tree.h"
#include "vm/kzbin_writer.h"
#include "vm/script_vm.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include "app/engine_wiring.h"

namespace {

std::map<std::string, std::vector<uint8_t>> g_files;

int ServeFile(const char* name, uint8_t** data, uint32_t* size) {
  auto it = g_files.find(name);
  if (it == g_files.end()) return -1;
  *size = (uint32_t)it->second.size();
  *data = (uint8_t*)malloc(*size ? *size : 1);
  if (*size) memcpy(*data, it->second.data(), *size);
  return 0;
}

KzbinArgument Arg(uint8_t id, const std::string& text, uint8_t type = 1, uint8_t extra = 0) {
  KzbinArgument a;
  a.id = id;
  a.exprType = type;
  a.extra = extra;
  std::string error;
  if (!CompileExpression(text, &a.expr, &error)) {
    fprintf(stderr, "bad expression %s: %s\n", text.c_str(), error.c_str());
    exit(2);
  }
  return a;
}

KzbinInstruction Ins(uint8_t slot, std::vector<KzbinArgument> args) {
  KzbinInstruction i;
  i.slot = slot;
  i.args = std::move(args);
  return i;
}

KzbinDeclaration Decl(uint16_t var, uint8_t type, std::vector<uint32_t> dims, int64_t value = 0) {
  KzbinDeclaration d;
  d.variable = var;
  d.type = type;
  d.dims = std::move(dims);
  d.intValue = value;
  if (type == 3) d.stringExpr = Arg(0, "\"abcdefgh\"").expr;
  return d;
}

// LOOP count; LET target = value; LOOP END; EXIT.
KzbinProgram LoopProgram(int64_t count, const std::string& target, const std::string& value, uint8_t type) {
  KzbinProgram p;
  p.variableCount = 1100;
  p.commands[13] = {true, "EXIT", {{"restart", 0, 0}}};
  p.commands[53] = {true, "LET", {}};
  p.commands[55] = {true, "LOOP", {{"count", 0, 0}, {"end", 3, 0}}};
  p.commands[58] = {true, "LOOPEND", {}};
  p.declarations = {Decl(1000, 1, {}, 3), Decl(1001, 1, {}, 4), Decl(1002, 1, {}), Decl(1003, 3, {}),
                    Decl(1004, 3, {}),     Decl(1005, 1, {8, 8, 8}, 5)};
  KzbinScript s;
  s.number = 0;
  s.name = "bench.kzs";
  KzbinArgument end;
  end.id = 1;
  end.fixedLength = true;
  end.length = 2;
  s.code = {Ins(55, {Arg(0, std::to_string(count)), end}), Ins(53, {Arg(0, target), Arg(1, value, type)}),
            Ins(58, {}), Ins(13, {})};
  p.scripts.push_back(s);
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  return p;
}

// Seconds on the process's CPU clock natively (what Lua's os.clock reads),
// on the wall clock under Windows, whose CPU clock ticks in 15.6 ms steps.
double Seconds() {
  timespec ts;
#ifdef _WIN32
  clock_gettime(CLOCK_MONOTONIC, &ts);
#else
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
#endif
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr int kRuns = 5;

// Lua 5.4's best time of runs runs of the integer loop with locals, or a
// negative value when lua5.4 cannot be run (or under Windows).
double LuaLocalsSeconds(int64_t count, int runs) {
#ifdef _WIN32
  (void)count;
  return -1;
#else
  char cmd[512];
  snprintf(cmd, sizeof cmd,
           "lua5.4 -e 'local n, best = %lld, 1e300 "
           "for r = 1, %d do local a, b, x = 3, 4, 0 local t = os.clock() "
           "for i = 1, n do x = a + b * 2 end "
           "local s = os.clock() - t if s < best then best = s end end "
           "print(string.format(\"%%.9f\", best))' 2>/dev/null",
           (long long)count, runs);
  double s = -1;
  if (FILE* p = popen(cmd, "r")) {
    char line[64] = {0};
    if (fgets(line, sizeof line, p)) s = atof(line);
    if (pclose(p) != 0) s = -1;
  }
  return s > 0 ? s : -1;
#endif
}

struct Case {
  const char* name;
  const char* target;
  const char* value;
  uint8_t type;
};

// One run of a case's loop from a fresh start of the machine: its seconds,
// or -1 when the start failed.
double RunCase(const Case& c, int64_t count) {
  g_files.clear();
  for (auto& f : WriteKzbin(LoopProgram(count, c.target, c.value, c.type))) g_files[f.first] = f.second;
  g_CompiledFileReader = ServeFile;
  ShutdownScriptVM();
  g_StopFlag = 0;
  WireEngine();
  CreateStandingNodes();
  if (StartScriptVM() != 0) {
    fprintf(stderr, "start-up failed\n");
    return -1;
  }
  double start = Seconds();
  int passes = 0;
  while (!g_StopFlag && passes < 1000) {
    g_RerunRequest = 0;
    ++g_RunnerPassCounter;
    RunScriptPass();
    ++passes;
  }
  double seconds = Seconds() - start;
  if (strcmp(c.target, "v1002") == 0 && g_VariableTable[1002].ints[0] != (c.value[5] == '[' ? 5 : c.value[5] ? 11 : 3))
    fprintf(stderr, "  wrong result %lld\n", (long long)g_VariableTable[1002].ints[0]);
  return seconds > 0 ? seconds : 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t count = argc > 1 ? strtoll(argv[1], nullptr, 10) : 10000000;
  if (count <= 0) count = 10000000;
  const Case cases[] = {
      {"integer   x = a + b*2", "v1002", "v1000 + v1001 * 2", 1},
      {"string    s = t + \"xy\"", "v1003", "v1004 + \"xy\"", 3},
      {"3-D read  x = v[i, j, k]", "v1002", "v1005[3, 4, 5]", 1},
      {"copy      x = a", "v1002", "v1000", 1},
  };
  printf("bench_vm: %lld iterations per loop, 2 instructions per iteration, best of %d runs\n", (long long)count,
         kRuns);
  // An optional second argument picks one case (0 to 3), for profiling.
  int only = argc > 2 ? atoi(argv[2]) : -1;
  double integerSeconds = -1;
  for (const Case& c : cases) {
    if (only >= 0 && &c != &cases[only]) continue;
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
      double seconds = RunCase(c, count);
      if (seconds < 0) return 1;
      if (seconds < best) best = seconds;
    }
    if (&c == &cases[0]) integerSeconds = best;
    double iterations = (double)count, instructions = 2.0 * (double)count + 2;
    printf("%-28s %8.3f s  %12.0f iterations/s  %12.0f instructions/s\n", c.name, best, iterations / best,
           instructions / best);
    fflush(stdout);
  }
  if (integerSeconds > 0) {
    // The two sides take turns, one run each, so that both meet the same
    // load on a shared machine; each keeps its best.
    double lua = -1;
    for (int round = 0; round < kRuns; ++round) {
      double l = LuaLocalsSeconds(count, 1);
      if (l < 0) break;
      if (lua < 0 || l < lua) lua = l;
      double ours = RunCase(cases[0], count);
      if (ours > 0 && ours < integerSeconds) integerSeconds = ours;
    }
    printf("info vm_integer_ns_per_iteration %.3f\n", integerSeconds * 1e9 / (double)count);
    if (lua > 0) {
      printf("info lua_locals_ns_per_iteration %.3f\n", lua * 1e9 / (double)count);
      printf("figure vm_vs_lua_locals %.3f\n", lua / integerSeconds);
    } else {
      printf("info lua5.4 not run here: no vm_vs_lua_locals figure from this program\n");
    }
  }
  ShutdownScriptVM();
  return 0;
}
