// Programs for the declaration, assignment and flow-control tests: the
// base fixture program plus the command definitions these commands read
// (names for the error texts, argument types for the decoder), and
// builders for their positional instruction layouts.
#pragma once
#include <string>
#include <vector>
#include "vm/flow_control.h"
#include "vm_fixture.h"

inline void DefineFlowCommands(KzbinProgram* p) {
  auto& c = p->commands;
  c[11] = {true, "ELSE", {}};
  c[25] = {true, "DIMF", {{"var", 3, 0}, {"init", 3, 0}}};
  c[50] = {true, "DIM", {{"var", 3, 0}, {"init", 3, 0}}};
  c[92] = {true, "DIMS", {{"var", 3, 0}, {"init", 3, 0}}};
  c[42] = {true, "GOTO", {{"label", 1, 0}}};
  KzbinCommand gosub{true, "GOSUB", {{"label", 1, 0}}};
  for (int k = 1; k <= 16; ++k) gosub.args.push_back({"i" + std::to_string(k), 0, 0});
  for (int k = 1; k <= 16; ++k) gosub.args.push_back({"f" + std::to_string(k), 2, 0});
  for (int k = 1; k <= 16; ++k) gosub.args.push_back({"s" + std::to_string(k), 1, 0});
  c[43] = gosub;
  c[44] = {true, "IF", {}};
  c[45] = {true, "BRANCHEND", {}};
  c[48] = {true, "END", {}};
  c[51] = {true, "NOP", {}};
  c[46] = {true, "BREAK", {{"n", 0, 0}}};
  c[47] = {true, "CONTINUE", {{"n", 0, 0}}};
  c[56] = {true, "LOOPBREAK", {{"n", 0, 0}}};
  c[57] = {true, "LOOPCONTINUE", {{"n", 0, 0}}};
  c[58] = {true, "LOOPEND", {}};
  c[52] = {true, "LABELEXISTS", {{"name", 1, 0}, {"out", 0, 0}, {"go", 0, 0}}};
  c[53] = {true, "LET", {}};
  c[55] = {true, "LOOP", {{"count", 0, 0}, {"end", 3, 0}}};
  KzbinCommand ret{true, "RETURN", {}};
  for (int k = 1; k <= 16; ++k) ret.args.push_back({"i" + std::to_string(k), 0, 0});
  for (int k = 1; k <= 16; ++k) ret.args.push_back({"f" + std::to_string(k), 2, 0});
  for (int k = 1; k <= 16; ++k) ret.args.push_back({"s" + std::to_string(k), 1, 0});
  c[79] = ret;
  c[104] = {true, "WAIT", {{"frames", 0, 0}, {"ms", 0, 0}}};
}

// Error texts with the conversions the reports pass.
inline void AddFlowErrorTexts(KzbinProgram* p) {
  p->errors.push_back({101300, "unmatched %s %s %s"});
  p->errors.push_back({101600, "too deep %s %s %d"});
  p->errors.push_back({101100, "too many elements %d"});
}

// System variables the call tests read: int 53 and 60, float 54 and 61,
// string 55 and 62, each with the 17 elements of their declared size.
inline void DeclareCallVariables(KzbinProgram* p) {
  for (int v : {53, 60, 54, 61, 55, 62}) {
    KzbinDeclaration d;
    d.variable = (uint16_t)v;
    d.type = (v == 53 || v == 60) ? 1 : (v == 54 || v == 61) ? 2 : 3;
    d.dims = {17};
    p->declarations.push_back(d);
  }
}

inline KzbinInstruction FlowIns(uint8_t slot, std::vector<KzbinArgument> args = {}, uint16_t operand = 0) {
  KzbinInstruction i;
  i.slot = slot;
  i.operand = operand;
  i.args = std::move(args);
  return i;
}

inline KzbinArgument JumpArg(uint8_t id, uint32_t target) {
  KzbinArgument a;
  a.id = id;
  a.exprType = 1;
  a.fixedLength = true;
  a.length = target;
  return a;
}

// IF cond (next branch or 0) (END index).
inline KzbinInstruction IfIns(const std::string& cond, uint32_t next, uint32_t end) {
  return FlowIns(44, {MakeArg(0, cond), JumpArg(1, next), JumpArg(2, end)});
}
inline KzbinInstruction LoopIns(const std::string& count, uint32_t end) {
  return FlowIns(55, {MakeArg(0, count), JumpArg(1, end)});
}
// LET target op value; the target text as CompileExpression takes it.
inline KzbinInstruction LetIns(const std::string& target, uint8_t op, const std::string& value, uint8_t type = 1) {
  return FlowIns(53, {MakeArg(0, target, 1, op), MakeArg(1, value, type)});
}
inline KzbinInstruction ExitIns() { return FlowIns(13); }

inline KzbinProgram FlowProgram(std::vector<KzbinInstruction> code) {
  KzbinProgram p = BaseProgram();
  DefineFlowCommands(&p);
  AddFlowErrorTexts(&p);
  DeclareCallVariables(&p);
  p.scripts[0].code = std::move(code);
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  return p;
}

inline ScriptThreadRecord* FlowSystemThread() {
  return (ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension;
}
