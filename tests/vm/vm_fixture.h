// Shared set-up of the VM tests: an in-memory kzbin folder served to the
// loaders, a program description with the commands the tests use, and a
// way to start the VM over it and capture the reports.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "engine_fixture.h"
#include "core/error_report.h"
#include "core/frame_state.h"
#include "scene/object_tree.h"
#include "vm/evaluator.h"
#include "vm/kzbin_writer.h"
#include "vm/script_code.h"
#include "vm/script_vm.h"
#include "vm/table_files.h"
#include "vm/variables.h"

inline std::map<std::string, std::vector<uint8_t>>& FixtureFiles() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

inline int FixtureReader(const char* name, uint8_t** data, uint32_t* size) {
  auto it = FixtureFiles().find(name);
  if (it == FixtureFiles().end()) {
    ReportErrorF(104060, 1, name);
    return -1;
  }
  *size = (uint32_t)it->second.size();
  *data = (uint8_t*)malloc(*size ? *size : 1);
  if (*size) memcpy(*data, it->second.data(), *size);
  return 0;
}


// The core floor's reset under its older name, which the demo scene test
// still calls.
inline void ResetReports() { ResetCoreFloor(); }

inline std::vector<uint8_t> Expr(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  if (!CompileExpression(text, &out, &error)) out.assign({0xFF, 0, 0});  // makes the test fail loudly
  return out;
}

inline KzbinArgument MakeArg(uint8_t id, const std::string& expr, uint8_t type = 1, uint8_t extra = 0) {
  KzbinArgument a;
  a.id = id;
  a.exprType = type;
  a.extra = extra;
  a.expr = Expr(expr);
  return a;
}

// A program with the small commands defined, a system-variable prelude and
// one script file (number 0) whose code the test supplies.
inline KzbinProgram BaseProgram() {
  KzbinProgram p;
  p.variableCount = 1100;
  p.errors = {{900050, "no such command"}, {101000, "range %s %s"}, {108180, "label %s"}};
  p.commands[13] = {true, "EXIT", {{"restart", 0, 0}}};
  KzbinCommand sw{true, "ERRSW", {}};
  for (int id = 0; id <= 123; ++id) sw.args.push_back({"a" + std::to_string(id), 0, 0});
  p.commands[14] = sw;
  p.commands[28] = {true, "FPS", {{"rate", 0, 0}, {"skip", 0, 0}}};
  KzbinCommand eval{true, "EVAL", {}};
  for (int code = 0; code <= 28; ++code) eval.args.push_back({"c" + std::to_string(code), 0, (uint8_t)code});
  p.commands[15] = eval;
  p.commands[66] = {true, "EVALS", {{"s", 1, 0}, {"raw", 2, 0}, {"skip", 3, 0}}};
  KzbinDeclaration d;
  d.scope = 1;
  d.type = 1;
  d.variable = 0;
  d.dims = {16};
  p.declarations.push_back(d);
  d.variable = 110;
  d.dims = {};
  p.declarations.push_back(d);
  d.variable = 1000;  // v1000: an int array of 10
  d.dims = {10};
  p.declarations.push_back(d);
  d.variable = 1001;  // v1001: a 2 x 3 x 4 int array
  d.dims = {2, 3, 4};
  p.declarations.push_back(d);
  KzbinDeclaration f;
  f.type = 2;
  f.variable = 1002;
  f.floatValue = 2.5;
  p.declarations.push_back(f);
  KzbinDeclaration s;
  s.type = 3;
  s.variable = 1003;
  s.dims = {4};
  s.stringExpr = Expr("\"ab\" + \"cd\"");
  p.declarations.push_back(s);
  KzbinDeclaration local;
  local.scope = 2;
  local.file = 0;
  local.variable = 1004;
  local.intValue = 77;
  p.declarations.push_back(local);
  KzbinScript main;
  main.number = 0;
  main.name = "main.kzs";
  p.scripts.push_back(main);
  return p;
}

inline void ServeProgram(const KzbinProgram& p) {
  FixtureFiles().clear();
  for (auto& f : WriteKzbin(p)) FixtureFiles()[f.first] = f.second;
  g_CompiledFileReader = FixtureReader;
}

// Builds the trees, serves the program and starts the VM.
inline int StartProgram(const KzbinProgram& p) {
  ShutdownScriptVM();
  ResetCoreFloor();
  CreateStandingNodes();
  ServeProgram(p);
  return StartScriptVM();
}

// Runs passes until the stop flag is set or the limit is reached.
inline int RunPasses(int limit) {
  int n = 0;
  for (; n < limit && !g_StopFlag; ++n) {
    g_RerunRequest = 0;
    ++g_RunnerPassCounter;
    RunScriptPass();
  }
  return n;
}

// Frames (each with the passes that run-now requests add) are the engine
// fixture's RunFrames.
