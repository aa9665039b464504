#include "vm/assign_plans.h"
#include <cstddef>
#include "vm/evaluator.h"
#include "vm/declare_assign.h"

namespace {

// The slot of the assignment command.
constexpr uint8_t kOperatorCount = 9;
// Entries of a plan's postfix program: the next operand, or an operation.
enum PlanEntry : uint8_t { kEntryLeaf, kEntryAdd, kEntrySub, kEntryMul };

inline bool PlainPrefix(uint8_t b) { return b != 0x60 && b != '#'; }

// Integer arithmetic wraps as the evaluator's does.
template <int kOp>
inline int64_t Apply(int64_t a, int64_t b) {
  if (kOp == kEntryAdd) return (int64_t)((uint64_t)a + (uint64_t)b);
  if (kOp == kEntrySub) return (int64_t)((uint64_t)a - (uint64_t)b);
  return (int64_t)((uint64_t)a * (uint64_t)b);
}

// "=" stores straight into the element; the other operators go through
// the operator table, which checks the element again.
template <bool kSet>
inline int Store(AssignPlan* p, int64_t value) {
  if (kSet)
    *p->target = value;
  else
    IntAssignOpTable[p->op](p->targetVariable, 0, value);
  return 0;
}

// The shapes of up to two operations get their own code; x = a, x = a op b,
// x = (a op b) op c and x = a op (b op c) cover most assignments in loops.
template <bool kSet>
int ShapeCopy(AssignPlan* p) {
  return Store<kSet>(p, *p->leaves[0]);
}

template <bool kSet, int kA>
int ShapeOne(AssignPlan* p) {
  return Store<kSet>(p, Apply<kA>(*p->leaves[0], *p->leaves[1]));
}

template <bool kSet, int kA, int kB>
int ShapeLeft(AssignPlan* p) {  // a b A c B
  return Store<kSet>(p, Apply<kB>(Apply<kA>(*p->leaves[0], *p->leaves[1]), *p->leaves[2]));
}

template <bool kSet, int kA, int kB>
int ShapeRight(AssignPlan* p) {  // a b c A B
  return Store<kSet>(p, Apply<kB>(*p->leaves[0], Apply<kA>(*p->leaves[1], *p->leaves[2])));
}

// Any other arrangement: the postfix program on a small stack (its depth
// was checked when the plan was made).
template <bool kSet>
int ShapeGeneral(AssignPlan* p) {
  int64_t stack[kPlanLeafMax];
  int depth = 0, leaf = 0;
  for (int k = 0; k < p->opCount; ++k) {
    switch (p->ops[k]) {
      case kEntryLeaf: stack[depth++] = *p->leaves[leaf++]; break;
      case kEntryAdd: --depth, stack[depth - 1] = Apply<kEntryAdd>(stack[depth - 1], stack[depth]); break;
      case kEntrySub: --depth, stack[depth - 1] = Apply<kEntrySub>(stack[depth - 1], stack[depth]); break;
      default: --depth, stack[depth - 1] = Apply<kEntryMul>(stack[depth - 1], stack[depth]); break;
    }
  }
  return Store<kSet>(p, stack[0]);
}

// The direct form the runner calls: the shape at once while the bound
// storage fits, else the way RunAssignPlan takes (binding, general way).
template <AssignPlanRun kShape>
int PlanEntry(ScriptThreadRecord*, void* operand) {
  AssignPlan* p = (AssignPlan*)operand;
  if (__builtin_expect(p->fitGeneration == g_VariableGeneration, 1)) return kShape(p);
  return RunAssignPlan(p);
}

// The same for "=", whose shapes store into the element and nothing more:
// the runner would go on to the next instruction, so the step is taken here.
template <AssignPlanRun kShape>
int PlanEntryThenNext(ScriptThreadRecord* t, void* operand) {
  AssignPlan* p = (AssignPlan*)operand;
  if (__builtin_expect(p->fitGeneration != g_VariableGeneration, 0)) return RunAssignPlan(p);
  kShape(p);
  return StepOnTo(t, p->next, p->nextOperand);
}

struct ShapeCode {
  AssignPlanRun run;
  InstructionRun entry;
  InstructionRun entryThenNext;
};

// Tables by [operator is "="][first operation][second operation].
#define SHAPE(F) {F, PlanEntry<F>, PlanEntryThenNext<F>}
#define SHAPE_OPS(S, SET) {SHAPE((S<SET, kEntryAdd>)), SHAPE((S<SET, kEntrySub>)), SHAPE((S<SET, kEntryMul>))}
#define SHAPE_ROW(S, SET, A) {SHAPE((S<SET, A, kEntryAdd>)), SHAPE((S<SET, A, kEntrySub>)), SHAPE((S<SET, A, kEntryMul>))}
#define SHAPE_TABLE(S, SET) {SHAPE_ROW(S, SET, kEntryAdd), SHAPE_ROW(S, SET, kEntrySub), SHAPE_ROW(S, SET, kEntryMul)}
const ShapeCode kShapeCopy[2] = {SHAPE(ShapeCopy<false>), SHAPE(ShapeCopy<true>)};
const ShapeCode kShapeGeneral[2] = {SHAPE(ShapeGeneral<false>), SHAPE(ShapeGeneral<true>)};
const ShapeCode kShapeOne[2][3] = {SHAPE_OPS(ShapeOne, false), SHAPE_OPS(ShapeOne, true)};
const ShapeCode kShapeLeft[2][3][3] = {SHAPE_TABLE(ShapeLeft, false), SHAPE_TABLE(ShapeLeft, true)};
const ShapeCode kShapeRight[2][3][3] = {SHAPE_TABLE(ShapeRight, false), SHAPE_TABLE(ShapeRight, true)};
#undef SHAPE_TABLE
#undef SHAPE_ROW
#undef SHAPE_OPS
#undef SHAPE

ShapeCode ChooseShape(const AssignPlan& p) {
  const uint8_t* o = p.ops;
  const int set = p.op == 0 ? 1 : 0;
  auto op = [](uint8_t e) { return e - kEntryAdd; };
  if (p.opCount == 1) return kShapeCopy[set];
  if (p.opCount == 3) return kShapeOne[set][op(o[2])];
  if (p.opCount == 5 && o[2] != kEntryLeaf && o[3] == kEntryLeaf) return kShapeLeft[set][op(o[2])][op(o[4])];
  if (p.opCount == 5 && o[2] == kEntryLeaf && o[3] != kEntryLeaf) return kShapeRight[set][op(o[3])][op(o[4])];
  return kShapeGeneral[set];
}

int RunGeneralWay(AssignPlan* p) { return p->records ? AssignGeneral(p->records) : AssignCurrentInstruction(); }

// The plan of every instruction that is no assignment of the common case's
// file layout: it never binds (no target), so it always takes the general way.
AssignPlan g_generalPlan = [] {
  AssignPlan p{};
  p.run = RunGeneralWay;
  p.generation = ~(uint64_t)0;
  p.fitGeneration = ~(uint64_t)0;
  return p;
}();

// Element 0 of an integer script variable, or null when it has none.
int64_t* IntScalar(uint32_t var) {
  if (var < kFirstScriptVariable || var >= g_VariableCount) return nullptr;
  VariableRecord& v = g_VariableTable[var];
  return v.type == kVarInt && v.elementCount > 0 ? v.ints : nullptr;
}

// The record checks the general way would make on every run, made once:
// a target "vN" alone, a value of integer type whose records hold together
// and use only + - *, plain variables and integer literals.
bool MakePlan(const ArgumentRecord* rec, const uint8_t* area, uint32_t size, AssignPlan* p) {
  const ArgumentRecord& target = rec[0];
  const ArgumentRecord& value = rec[1];
  if (target.extra >= kOperatorCount || target.length != kExprHeader + 3 ||
      (uint64_t)target.offset + target.length > size)
    return false;
  const uint8_t* e = area + target.offset;
  if (e[0] != kOpVariable || ReadU16(e + 1) != 3 || !PlainPrefix(e[3]) || ReadU16(e + 4) < kFirstScriptVariable)
    return false;
  if ((value.exprType != 1 && value.exprType != 3) || (uint64_t)value.offset + value.length > size) return false;
  p->op = target.extra;
  p->targetVariable = ReadU16(e + 4);
  p->records = rec;
  const uint8_t* at = area + value.offset;
  const uint8_t* const end = at + value.length;
  int depth = 0;
  while (at < end) {
    if (end - at < (ptrdiff_t)kExprHeader) return false;
    uint8_t code = at[0];
    uint32_t n = ReadU16(at + 1);
    if ((size_t)(end - at) - kExprHeader < n || p->opCount >= sizeof p->ops) return false;
    const uint8_t* operand = at + kExprHeader;
    int64_t literal = 0;
    uint16_t var = 0;
    switch (code) {
      case kOpAdd:
      case kOpSub:
      case kOpMul:
        if (n != 0 || depth < 2) return false;
        --depth;
        p->ops[p->opCount++] = code == kOpAdd ? kEntryAdd : code == kOpSub ? kEntrySub : kEntryMul;
        at += kExprHeader;
        continue;
      case kOpVariable:
        if (n != 3 || !PlainPrefix(operand[0]) || ReadU16(operand + 1) < kFirstScriptVariable) return false;
        var = ReadU16(operand + 1);
        break;
      case kOpByte:
        if (n != 1) return false;
        literal = (int8_t)operand[0];
        break;
      case kOpWord:
        if (n != 2) return false;
        literal = (int16_t)ReadU16(operand);
        break;
      case kOpInt:
        if (n != 4) return false;
        literal = (int32_t)ReadU32(operand);
        break;
      case kOpLong:
        if (n != 8) return false;
        literal = (int64_t)ReadU64(operand);
        break;
      default: return false;
    }
    if (p->leafCount >= kPlanLeafMax) return false;
    int k = p->leafCount++;
    p->leafVariables[k] = var;
    p->literals[k] = literal;
    p->leaves[k] = &p->literals[k];
    p->ops[p->opCount++] = kEntryLeaf;
    ++depth;
    at += kExprHeader + n;
  }
  if (depth != 1) return false;
  ShapeCode shape = ChooseShape(*p);
  p->shape = shape.run;
  p->entry = shape.entry;
  if (p->op == 0) p->entryThenNext = shape.entryThenNext;
  p->run = RunGeneralWay;
  p->generation = ~(uint64_t)0;
  p->fitGeneration = ~(uint64_t)0;
  return true;
}

}  // namespace

void BuildAssignPlans(const ArgumentRecord* const* firstArgs, const uint8_t* argCounts, const uint8_t* slots,
                      size_t slotStride, uint32_t count, const uint8_t* exprArea, uint32_t exprSize,
                      AssignPlan** plans, AssignPlan* store) {
  for (uint32_t k = 0; k < count; ++k) {
    plans[k] = &g_generalPlan;
    if (slots[(size_t)k * slotStride] != kAssignSlot) continue;
    AssignPlan* p = store++;
    if (argCounts[k] >= 2 && MakePlan(firstArgs[k], exprArea, exprSize, p)) plans[k] = p;
  }
}

int BindAndRunAssignPlan(AssignPlan* p) {
  p->generation = g_VariableGeneration;
  p->fitGeneration = ~(uint64_t)0;
  p->run = RunGeneralWay;
  int64_t* target = IntScalar(p->targetVariable);
  if (!target) return p->run(p);
  for (int k = 0; k < p->leafCount; ++k) {
    if (!p->leafVariables[k]) continue;
    const int64_t* leaf = IntScalar(p->leafVariables[k]);
    if (!leaf) return p->run(p);
    p->leaves[k] = leaf;
  }
  p->target = target;
  p->run = p->shape;
  p->fitGeneration = p->generation;
  return p->run(p);
}
