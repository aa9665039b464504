// Assignment plans: the common assignment "vN op= integer arithmetic on
// plain script variables and literals" checked once when its file is
// loaded and kept as a plan (the operands in order and the shape of the
// arithmetic), so that running it is a few loads, the operations and a
// store. A plan binds the variables' element storage on its first run and
// again whenever a declaration may have changed it; while a variable does
// not fit (another type, no elements) the assignment takes the general way.
#pragma once
#include <cstdint>
#include "vm/kzbin_format.h"
#include "vm/script_thread.h"
#include "vm/variables.h"

struct AssignPlan;
typedef int (*AssignPlanRun)(AssignPlan* plan);

// Operands of longer expressions than this are left to the general way.
constexpr int kPlanLeafMax = 16;

struct AssignPlan {
  AssignPlanRun run;    // valid while generation == g_VariableGeneration
  uint64_t generation;  // of the bound storage; ~0 before the first run
  // The generation while the bound storage fits the shape (~0 otherwise):
  // the runner's direct form of the assignment runs the shape at once
  // while it holds and goes through RunAssignPlan when it does not.
  uint64_t fitGeneration;
  InstructionRun entry;  // that direct form (null for the general plan)
  // For "=": the direct form that also runs the instruction after it, whose
  // own direct form is next (set when the file's code is decoded).
  InstructionRun entryThenNext;
  InstructionRun next;
  void* nextOperand;
  int64_t* target;      // element 0 of the target

  const int64_t* leaves[kPlanLeafMax];  // operand values, in postfix order
  AssignPlanRun shape;  // the code for this arithmetic once bound
  const ArgumentRecord* records;  // the instruction's records (general way)
  uint32_t targetVariable;
  uint16_t leafVariables[kPlanLeafMax];  // 0 for a literal
  int64_t literals[kPlanLeafMax];
  uint8_t ops[2 * kPlanLeafMax];  // the postfix program of the general shape
  uint8_t opCount;
  uint8_t leafCount;
  uint8_t op;  // assignment operator 0..8
};

// Fills plans[k] for every instruction: the instruction's own plan for an
// assignment (slot 53; one that is not the common case keeps the general
// way), a shared plan that takes the general way with the records of the
// current instruction for the others. store must hold one plan per
// instruction of slot 53. Runs after the records are decoded.
void BuildAssignPlans(const ArgumentRecord* const* firstArgs, const uint8_t* argCounts, const uint8_t* slots,
                      size_t slotStride, uint32_t count, const uint8_t* exprArea, uint32_t exprSize,
                      AssignPlan** plans, AssignPlan* store);

// The general way of an assignment, given its records, and the same with
// the records of the current instruction (declare_assign.cpp).
int AssignGeneral(const ArgumentRecord* rec);
int AssignCurrentInstruction();

// Binds the storage for the current generation and runs the plan.
int BindAndRunAssignPlan(AssignPlan* plan);
inline int RunAssignPlan(AssignPlan* plan) {
  if (plan->generation == g_VariableGeneration) return plan->run(plan);
  return BindAndRunAssignPlan(plan);
}
