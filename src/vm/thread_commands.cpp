/*
 * Implements the script commands that query script files and that start, delete and inspect script
 * threads, which live as nodes of g_ThreadTree with a ScriptThreadRecord as their extension. Each
 * command fetches its arguments first, then resolves a path or falls back to the running thread,
 * and reports errors itself before returning -1. Encoding and decoding of the state text mirror
 * each other field by field, so a change to one layout needs the same change in the other and in
 * the length formula. Deleted nodes leave the tree at once but wait in a list until
 * ReleaseDeletedThreads frees them, so pointers held by running code stay valid until then.
 */
#include "vm/thread_commands.h"
#include "core/error_report.h"
#include "core/frame_state.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>

// Longest script file name a decoded state can look up; it matches the 262 bytes that
// kThreadStateTextMax reserves for the name.
constexpr size_t kStateNameMax = 262;
// Longest state text the thread query hands out. It is smaller than kThreadStateTextMax, so a
// deeply nested thread can encode properly and still be refused there.
constexpr size_t kInfoTextMax = 2048;
static const char kSystemThreadName[] = "SYSTEM";

// ---------------------------------------------------------------- deletion

static ObjectNode** g_deleted = nullptr;
// The first g_deletedCount entries are the roots of detached subtrees awaiting release; their
// children are not listed separately.
static size_t g_deletedCount = 0, g_deletedCapacity = 0;

// Climbs the parent links, so a descendant of a deleted node counts as detached too: its chain
// ends at the deleted node, whose parent is null. A null node also yields true.
bool ThreadNodeDetached(const ObjectNode* node) {
  for (const ObjectNode* n = node; n; n = n->parent)
    if (n == g_ThreadTree) return false;
  return true;
}

void DeleteObjectNode(ObjectNode* node) {
  // A node without a parent is either a root or already deleted, so deleting twice cannot enter
  // the same node in the list twice.
  if (!node || !node->parent) return;
  ObjectNode* parent = node->parent;
  RemoveChildFromIndex(parent, node);
  UnlinkChild(parent, node);
  // Clearing the links cuts the node off from its former siblings and makes ThreadNodeDetached
  // true for the whole subtree. The child links stay, because the release needs them to reach the
  // children.
  node->parent = nullptr;
  node->prevSibling = node->nextSibling = nullptr;
  if (g_deletedCount == g_deletedCapacity) {
    // Capacity grows 16, 32, 64 and so on.
    size_t cap = g_deletedCapacity ? g_deletedCapacity * 2 : 16;
    ObjectNode** grown = (ObjectNode**)realloc(g_deleted, cap * sizeof(ObjectNode*));
    // Without room to remember it the node is kept for good: it is out of
    // the tree either way.
    if (!grown) return;
    g_deleted = grown;
    g_deletedCapacity = cap;
  }
  g_deleted[g_deletedCount++] = node;
}

// Looks for the wanted node or the wanted record anywhere below node. The test for a null record
// matters because a node without a thread has a null extension, which would otherwise match when
// no thread is running.
static bool RecordInSubtree(const ObjectNode* node, const void* record, const ObjectNode* wanted) {
  if (node == wanted || (record && node->extension == record)) return true;
  for (const ObjectNode* c = node->firstChild; c; c = c->nextSibling)
    if (RecordInSubtree(c, record, wanted)) return true;
  return false;
}

void ReleaseDeletedThreads() {
  for (size_t i = 0; i < g_deletedCount; ++i) {
    ObjectNode* n = g_deleted[i];
    // The running thread may sit anywhere inside the removed subtree, so both globals are cleared
    // before the memory they point to goes away.
    if (RecordInSubtree(n, g_CurrentThread, g_CurrentThreadNode)) {
      g_CurrentThread = nullptr;
      g_CurrentThreadNode = nullptr;
    }
    FreeThreadNodeTree(n);
  }
  free(g_deleted);
  // Back to the empty state, so that the next deletion allocates a new list.
  g_deleted = nullptr;
  g_deletedCount = g_deletedCapacity = 0;
}

// ---------------------------------------------------------------- state text

static void PutByte(char*& p, uint8_t b) {
  *p++ = (char)('a' + (b >> 4));
  *p++ = (char)('a' + (b & 15));
}
// Writes the most significant byte first, two letters per byte, high half before low half. The
// value 300 is 0x0000012C and becomes "aaaaabcm".
static void PutU32(char*& p, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) PutByte(p, (uint8_t)(v >> s));
}

// The fixed 38 bytes are 8 for the header, 2 for each of the three depths and 8 for each of
// marker, pc and name length. One block, two calls, no loops and an 8-byte name give 38 + 18 + 40
// + 8 = 104.
static size_t StateTextLength(int blocks, int calls, int loops, size_t nameLength) {
  return 38 + 18 * (size_t)blocks + 20 * (size_t)calls + 34 * (size_t)loops + nameLength;
}

// Depths come from a record or from a text, and both serve as loop bounds over frame arrays, so a
// depth equal to the maximum is refused as well.
static bool DepthOk(int depth, int max) { return depth >= 0 && depth < max; }

// The total length is worked out and compared with size before the first byte is written; the Put
// helpers do no bounds checks of their own.
int EncodeThreadState(char* text, size_t size, const ScriptThreadRecord* r) {
  if (!text || !r) return -1;
  int b = r->blockDepth, c = r->callDepth, l = r->loopDepth;
  if (!DepthOk(b, kBlockFrameMax) || !DepthOk(c, kCallFrameMax) || !DepthOk(l, kLoopFrameMax)) return -1;
  const char* name = ScriptFileName(r->scriptFile);
  if (!name) name = "";
  size_t nameLength = strlen(name);
  size_t total = StateTextLength(b, c, l, nameLength);
  if (total > size) return -1;
  char* p = text;
  // The header is the byte values 1 to 8, none of which is a letter of the encoding.
  // DecodeThreadState compares them one by one.
  for (int k = 1; k <= 8; ++k) *p++ = (char)k;
  PutByte(p, (uint8_t)b);
  for (int k = 0; k < b; ++k) {
    const BlockFrame* f = r->blockFrames[k];
    // A frame that was never allocated is written as zeros, which keeps the layout in step with
    // StateTextLength.
    PutByte(p, f ? f->savedLoopDepth : 0);
    PutU32(p, f ? f->start : 0);
    PutU32(p, f ? f->end : 0);
  }
  PutByte(p, (uint8_t)c);
  for (int k = 0; k < c; ++k) {
    const CallFrame* f = r->callFrames[k];
    PutByte(p, f ? f->savedBlockDepth : 0);
    PutByte(p, f ? f->savedLoopDepth : 0);
    PutU32(p, f ? f->returnIndex : 0);
    PutU32(p, f ? f->returnFile : 0);
  }
  PutByte(p, (uint8_t)l);
  for (int k = 0; k < l; ++k) {
    const CountedLoopFrame* f = r->loopFrames[k];
    PutByte(p, f ? f->savedBlockDepth : 0);
    PutU32(p, f ? f->start : 0);
    PutU32(p, f ? f->end : 0);
    // The signed counters travel as their 32-bit pattern: -1 becomes "pppppppp" and the decoder's
    // cast turns it back into -1.
    PutU32(p, f ? (uint32_t)f->counter : 0);
    PutU32(p, f ? (uint32_t)f->count : 0);
  }
  // Only the first message marker is saved; decoding leaves the second one alone.
  PutU32(p, r->messageMarker[0]);
  PutU32(p, r->pc);
  PutU32(p, (uint32_t)nameLength);
  // The name goes in as raw bytes, not as letters, which is why its length comes before it.
  memcpy(p, name, nameLength);
  p += nameLength;
  return (int)(p - text);
}

// A reader over the letters; any byte outside 'a'..'p' or a read past the
// end marks the text malformed.
struct StateReader {
  const char* p;
  const char* end;
  bool bad;
  uint8_t Byte() {
    // Once bad is set, every later read returns 0 without moving p. The decoder can therefore read
    // a run of fields and test the flag once afterwards.
    if (bad || end - p < 2) {
      bad = true;
      return 0;
    }
    // The letters 'c' and 'm' give 2 and 12, joined below to 0x2C.
    int hi = p[0] - 'a', lo = p[1] - 'a';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) {
      bad = true;
      return 0;
    }
    p += 2;
    return (uint8_t)(hi << 4 | lo);
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | Byte();
    return v;
  }
};

// Returns the index of the first file whose name has the same length and the same bytes, ignoring
// the case of A to Z; -1 when there is none or no name table.
static int FindScriptFileByName(const char* name, size_t length) {
  if (!g_ScriptFileNames) return -1;
  for (uint32_t f = 0; f < g_ScriptFileCount; ++f) {
    const char* n = g_ScriptFileNames[f];
    if (!n || strlen(n) != length) continue;
    size_t k = 0;
    for (; k < length; ++k) {
      unsigned char a = (unsigned char)n[k], b = (unsigned char)name[k];
      if (a >= 'A' && a <= 'Z') a = (unsigned char)(a + 32);
      if (b >= 'A' && b <= 'Z') b = (unsigned char)(b + 32);
      if (a != b) break;
    }
    if (k == length) return (int)f;
  }
  return -1;
}

// Returns the 0 that DecodeThreadState uses for "already reported", so a failed check can return
// it directly.
static int Malformed() {
  ReportScriptError(900000, 1);
  return 0;
}

// Works in three phases: parse and check everything into scratch frames, find and load the script
// file, then allocate missing frames and copy. Each failure returns before the depths, position
// and file of the record change.
int DecodeThreadState(const char* text, size_t length, ScriptThreadRecord* r) {
  if (!text || !r) return -1;
  if (length < 8) return Malformed();
  for (int k = 0; k < 8; ++k)
    if (text[k] != (char)(k + 1)) return Malformed();
  // Decoded into a scratch copy first: a damaged text leaves the thread as
  // it was.
  static BlockFrame blocks[kBlockFrameMax];
  // Being static, the scratch frames take no stack space but keep values from earlier calls; only
  // the entries below the depths just read are copied out.
  static CallFrame calls[kCallFrameMax];
  static CountedLoopFrame loops[kLoopFrameMax];
  StateReader in{text + 8, text + length, false};
  int b = in.Byte();
  // The depth must be checked before the loop, since it is the number of scratch entries about to
  // be written.
  if (in.bad || !DepthOk(b, kBlockFrameMax)) return Malformed();
  for (int k = 0; k < b; ++k) {
    blocks[k].savedLoopDepth = in.Byte();
    blocks[k].start = in.U32();
    blocks[k].end = in.U32();
  }
  int c = in.Byte();
  if (in.bad || !DepthOk(c, kCallFrameMax)) return Malformed();
  for (int k = 0; k < c; ++k) {
    calls[k].savedBlockDepth = in.Byte();
    calls[k].savedLoopDepth = in.Byte();
    calls[k].returnIndex = in.U32();
    uint32_t file = in.U32();
    // The check comes before the narrowing to 16 bits, which could otherwise turn an invalid
    // number into a valid one.
    if (file >= g_ScriptFileCount) return Malformed();
    calls[k].returnFile = (uint16_t)file;
  }
  int l = in.Byte();
  if (in.bad || !DepthOk(l, kLoopFrameMax)) return Malformed();
  for (int k = 0; k < l; ++k) {
    loops[k].savedBlockDepth = in.Byte();
    loops[k].start = in.U32();
    loops[k].end = in.U32();
    loops[k].counter = (int32_t)in.U32();
    loops[k].count = (int32_t)in.U32();
  }
  uint32_t marker = in.U32();
  uint32_t pc = in.U32();
  uint32_t nameLength = in.U32();
  // This one test of bad covers the loop frames, marker, pc and name length read above. Comparing
  // with the bytes left keeps the copy of the name inside the text.
  if (in.bad || nameLength > (uint32_t)(in.end - in.p)) return Malformed();
  char name[kStateNameMax + 1];
  size_t taken = nameLength > kStateNameMax ? kStateNameMax : nameLength;
  memcpy(name, in.p, taken);
  name[taken] = 0;
  int file = FindScriptFileByName(name, taken);
  if (file < 0) {
    ReportScriptErrorF(102130, 1, CommandName(kThreadStartSlot), name);
    return 0;
  }
  // The code has to be loaded before pc can be checked, because the instruction count comes from
  // its table entry.
  if (!LoadScriptCode((uint32_t)file)) return 0;
  // A pc equal to the instruction count is accepted: it stands just behind the last instruction.
  if (pc > g_ScriptCodeTable[file]->instructionCount) return Malformed();
  // Frames up to each depth exist (the current call level's included).
  for (int k = 0; k <= c; ++k)
    if (!r->callFrames[k] && !(r->callFrames[k] = (CallFrame*)calloc(1, sizeof(CallFrame)))) {
      ReportError(100010, 1);
      return 0;
    }
  if (EnsureThreadFrames(r, b, l) != 0) return 0;
  for (int k = 0; k < b; ++k) *r->blockFrames[k] = blocks[k];
  for (int k = 0; k < c; ++k) {
    // Copied field by field, unlike blocks and loops: a CallFrame also holds received and returned
    // values with string buffers, and assigning the whole scratch frame would overwrite those
    // pointers.
    CallFrame* f = r->callFrames[k];
    f->savedBlockDepth = calls[k].savedBlockDepth;
    f->savedLoopDepth = calls[k].savedLoopDepth;
    f->returnIndex = calls[k].returnIndex;
    f->returnFile = calls[k].returnFile;
  }
  for (int k = 0; k < l; ++k) *r->loopFrames[k] = loops[k];
  r->blockDepth = (int8_t)b;
  r->callDepth = (int8_t)c;
  r->loopDepth = (int8_t)l;
  r->messageMarker[0] = marker;
  r->pc = pc;
  // Only the file number changes here. The caller has to bind the thread to the file, as
  // CmdThreadStart does when the number differs.
  r->scriptFile = (uint16_t)file;
  // Counts the full name and ignores text behind it. A success is at least 38, so it cannot be
  // confused with the 0 of a reported error.
  return (int)(in.p + nameLength - text);
}

// ---------------------------------------------------------------- commands

static const char* NameOr(const char* s) { return s ? s : ""; }

// Argument 5 receives the answer and argument 4 is a file number counted from 1. When several
// selectors are given, 1 goes before 2 and 2 before 0.
int CmdScriptFileInfo() {
  if (FetchCommandArgs(kScriptFileInfoSlot) != 0) return -1;
  if (!ArgPresent(5)) return 0;
  uint32_t var = Arg(5).refVariable;
  int64_t element = Arg(5).refElement;
  int64_t n = ArgPresent(4) ? ArgValue(4) : 0;
  // With three files, 1 to 3 are valid and read entries 0 to 2; other numbers answer 0 or the
  // empty text.
  bool inRange = n >= 1 && n <= (int64_t)g_ScriptFileCount;
  if (ArgPresent(1)) {
    SetNumberElement(var, element, g_ScriptFileCount);
    return 0;
  }
  if (ArgPresent(2)) {
    SetNumberElement(var, element, inRange && g_ScriptFileValues ? g_ScriptFileValues[n - 1] : 0);
    return 0;
  }
  if (ArgPresent(0)) {
    SetStringElement(var, element, inRange && g_ScriptFileNames ? NameOr(g_ScriptFileNames[n - 1]) : "");
    return 0;
  }
  SetNumberElement(var, element, 0);
  return 0;
}

// Resolves argument 0 against the thread base path. Returns 1 for a group
// path, 0 for a leaf, -1 after a path error.
static int ResolveThreadPath(char* path) {
  int r = ResolveObjectPath(path, ArgText(0), g_ThreadBasePath, 0);
  return r < 0 ? -1 : r;
}

// An empty name counts as no name, and the start command then acts on the running thread.
static bool Named() { return ArgPresent(0) && ArgText(0)[0] != 0; }

// z of a thread start: the base combined with argument 3 by its operator.
static int32_t ComputeZ(int32_t base, uint8_t op, int64_t value) {
  // Subtract, multiply and divide never go below 1, while set and add are not limited: base 5
  // minus 9 gives -4 and is raised to 1, but setting 0 keeps 0. Dividing by zero leaves the base.
  int64_t result = base;
  switch (op) {
    case 0: result = value; break;
    case 1: result = (int64_t)((uint64_t)base + (uint64_t)value); break;
    case 2: result = (int64_t)((uint64_t)base - (uint64_t)value); break;
    case 3: result = (int64_t)((uint64_t)base * (uint64_t)value); break;
    case 4:
      if (value != 0) result = value == -1 ? -(int64_t)base : base / value;
      break;
    default: break;
  }
  if (op >= 2 && op <= 4 && result < 1) result = 1;
  // Only the low 32 bits are kept, so 4294967301 becomes 5.
  return (int32_t)(uint32_t)result;
}

// Clears the parameters left from an earlier start, then takes integers from arguments 4 to 13 and
// floats from 14 to 23. The old strings are freed, so the record must own them.
static void ResetThreadParameters(ScriptThreadRecord* r) {
  for (int k = 0; k < kThreadParamCount; ++k) {
    r->intParams[k] = 0;
    r->floatParams[k] = 0.0;
    free(r->stringParams[k]);
    r->stringParams[k] = nullptr;
  }
  for (int k = 0; k < 10; ++k) {
    if (ArgPresent(4 + k)) r->intParams[k] = ArgValue(4 + k);
    if (ArgPresent(14 + k)) r->floatParams[k] = (double)ArgValue(14 + k);
  }
}

// String buffers are emptied rather than freed, so the frame can use them again.
static void ForgetCallValues(CallParameters* p) {
  for (int k = 0; k < kThreadParamCount; ++k) {
    p->ints[k] = 0;
    p->floats[k] = 0.0;
    if (p->strings[k]) p->strings[k][0] = 0;
    p->intPresent[k] = p->floatPresent[k] = p->stringPresent[k] = 0;
  }
  p->intCount = p->floatCount = p->stringCount = 0;
}

// A labelled start begins the thread anew: the blocks, loops and calls it
// had open belong to code it has left, and a RETURN must not go back into
// them. Level 0 forgets what its calls received and returned, as in a new
// thread; the frames themselves stay allocated for reuse.
static void ClearThreadFrames(ScriptThreadRecord* r) {
  r->blockDepth = 0;
  r->loopDepth = 0;
  r->callDepth = 0;
  // A newly attached record may not have a level 0 frame yet.
  if (CallFrame* top = r->callFrames[0]) {
    ForgetCallValues(&top->received);
    ForgetCallValues(&top->returned);
  }
}

// Binding another thread to a file points the evaluator at that file's
// expressions; the calling thread goes on with its own.
static void BindOther(ScriptThreadRecord* r, uint16_t file) {
  BindThreadToFile(r, file);
  if (g_CurrentThread) SetEvalCodeArea(g_CurrentThread->exprArea, g_CurrentThread->exprSize);
}

// Picks the thread, applies z, restarts at a label if one is given, then sets flags, restores a
// saved state and finally requests a rerun. The state comes after the label, so its position and
// frames replace those of the label start.
int CmdThreadStart() {
  if (FetchCommandArgs(kThreadStartSlot) != 0) return -1;
  char path[kObjectPathMax + 1];
  path[0] = 0;
  ObjectNode* node = g_CurrentThreadNode;
  ScriptThreadRecord* r = g_CurrentThread;
  if (Named()) {
    int group = ResolveThreadPath(path);
    if (group < 0) return -1;
    if (group) {
      // A thread is a leaf of the tree; a group path cannot be started.
      ReportScriptErrorF(101293, 1, CommandName(kThreadStartSlot), path);
      return -1;
    }
    node = FindObjectByPath(g_ThreadTree, path, 0);
    r = node ? (ScriptThreadRecord*)node->extension : nullptr;
  } else if (!node || !r) {
    return -1;  // no thread runs the command
  }
  // Argument 37 changes the meaning of argument 3: it is then the rerun threshold and no longer a
  // z value.
  bool runNow = ArgPresent(37);
  bool haveZ = ArgPresent(3) && !runNow;
  int32_t z = 1;
  if (haveZ) {
    // A thread that does not exist yet counts from z 1, so "add 4" creates it at 5. An existing
    // node is moved right away, a new one gets z when it is created below.
    z = ComputeZ(node ? (int32_t)node->z : 1, Arg(3).extra, ArgValue(3));
    if (node) SetObjectZ(node, z);
  }
  // Without a label nothing can be created, so the named thread must already exist and have a
  // record.
  if ((!node || !r) && !ArgPresent(34)) {
    ReportScriptErrorF(101400, 1, CommandName(kThreadStartSlot), path);
    return -1;
  }
  if (ArgPresent(34)) {
    const char* labelName = ArgText(34);
    // The label is looked up before the node is created, so an unknown label leaves no empty
    // thread behind.
    int label = FindLabel(labelName, strlen(labelName));
    if (label < 0) {
      ReportScriptErrorF(108180, 1, labelName);
      return -1;
    }
    if (!node) {
      node = CreateObjectNode(g_ThreadTree, path, 0, haveZ ? z : 1);
      if (!node) return -1;
    }
    // The node may exist without a record, for it is looked up apart from its extension.
    if (!r && !(r = AttachThreadRecord(node))) return -1;
    if (CheckLabelTarget((uint32_t)label) != 0) return -1;
    const LabelRecord& l = g_LabelTable[label];
    r->pc = l.target;
    BindOther(r, l.file);
    ResetThreadParameters(r);
    ClearThreadFrames(r);
  }
  if (ArgPresent(1)) r->runFlagA = (uint8_t)ArgValue(1);
  if (ArgPresent(2)) r->runFlagB = (uint8_t)ArgValue(2);
  if (ArgPresent(35)) {
    uint16_t before = r->scriptFile;
    const char* text = Arg(35).text;
    // A result of 0 has already been reported and the command goes on with the record unchanged;
    // only a missing text ends it here.
    int d = DecodeThreadState(text, text ? strlen(text) : 0, r);
    if (d < 0) return -1;
    // Rebinding is needed when the state moved the thread to another file, or when it has no
    // handler tables yet.
    if (d > 0 && (r->scriptFile != before || !r->handlerTables)) BindOther(r, r->scriptFile);
  }
  if (runNow) {
    g_RerunRequest = 1;
    // Without argument 3 the threshold keeps its earlier value.
    if (ArgPresent(3)) g_RerunThreshold = ArgValue(3);
  }
  return 0;
}

// Without a path the running thread deletes itself, otherwise the named thread or group goes with
// all its children. The system thread is refused in both forms.
int CmdThreadDelete() {
  if (FetchCommandArgs(kThreadDeleteSlot) != 0) return -1;
  if (!ArgPresent(0)) {
    if (g_CurrentThread && g_CurrentThread->systemThread) {
      ReportScriptErrorF(101420, 1, CommandName(kThreadDeleteSlot));
      return -1;
    }
    // The running thread's node and record stay allocated after this, so g_CurrentThread remains
    // usable until the next release.
    DeleteObjectNode(g_CurrentThreadNode);
    return -1;
  }
  char path[kObjectPathMax + 1];
  int group = ResolveThreadPath(path);
  if (group < 0) return -1;
  if (strcmp(path, kSystemThreadName) == 0) {
    ReportScriptErrorF(101420, 1, CommandName(kThreadDeleteSlot));
    return -1;
  }
  ObjectNode* node = FindObjectByPath(g_ThreadTree, path, group);
  if (!node) {
    ReportScriptErrorF(101400, 1, CommandName(kThreadDeleteSlot), path);
    return -1;
  }
  const char* current = g_CurrentThreadNode ? g_CurrentThreadNode->name : nullptr;
  bool self = current && node->name && strcmp(node->name, current) == 0;
  DeleteObjectNode(node);
  return self ? -1 : 0;
}

// Writes the zero that fits the variable's type: empty text, 0.0 or 0. An unknown variable is left
// alone.
static void StoreZero(uint32_t var, int64_t element) {
  const VariableRecord* v = FindVariable(var);
  if (!v) return;
  if (v->type == kVarString)
    SetStringElement(var, element, "");
  else if (v->type == kVarFloat)
    SetElementFromDouble(var, element, 0.0);
  else
    SetNumberElement(var, element, 0);
}

// Gives 0 when the thread has no line table or the instruction lies outside the code.
static uint32_t LineAt(const ScriptThreadRecord* r, uint32_t instruction) {
  return (r->lineTable && instruction < r->instructionCount) ? r->lineTable[instruction] : 0;
}

// Argument 0 names the thread, or is absent for the running one, and argument 1 receives the
// answer. Selectors are tested in the order of the code and the first match normally ends the
// command.
int CmdThreadInfo() {
  if (FetchCommandArgs(kThreadInfoSlot) != 0) return -1;
  if (!ArgPresent(1)) return 0;
  uint32_t var = Arg(1).refVariable;
  int64_t element = Arg(1).refElement;
  const VariableRecord* out = FindVariable(var);
  bool stringOut = out && out->type == kVarString;
  const ScriptThreadRecord* r = g_CurrentThread;
  const ObjectNode* node = g_CurrentThreadNode;
  uint32_t line;
  if (ArgPresent(0)) {
    char path[kObjectPathMax + 1];
    int group = ResolveThreadPath(path);
    if (group < 0) return -1;
    node = FindObjectByPath(g_ThreadTree, path, group);
    r = node ? (const ScriptThreadRecord*)node->extension : nullptr;
    // Asking about a thread that does not exist is no error: the answer is zero, which is how
    // scripts can test for existence with argument 2.
    if (!r) {
      StoreZero(var, element);
      return 0;
    }
    // A thread that has not run yet has no instruction before its counter.
    line = LineAt(r, r->pc ? r->pc - 1 : 0);
  } else {
    if (!r) return 0;
    // The running thread uses the instruction being executed. A named one uses the instruction
    // before its pc: with pc 12, the line of instruction 11.
    line = LineAt(r, g_CurrentInstruction);
  }
  // Frame 0 belongs to the outermost call, so it tells where the thread left its own level.
  // Outside calls, the current line and file take its place.
  bool calls = r->callDepth > 0 && r->callFrames[0];
  uint32_t callLine = calls ? r->callFrames[0]->callLine : line;
  uint16_t outerFile = calls ? r->callFrames[0]->returnFile : r->scriptFile;
  if (ArgPresent(2)) {
    if (stringOut) {
      ReportScriptError(101140, 1);
      return -1;
    }
    SetNumberElement(var, element, 1);
    return 0;
  }
  struct Selector {
    int id;
    int64_t value;
  };
  // These are answered before the name queries 6 and 9, and the second table after them; moving an
  // entry changes which one wins when several are present.
  const Selector numbers[] = {
      {3, r->runFlagA}, {4, r->runFlagB}, {5, node ? node->z : 0},
  };
  for (const Selector& s : numbers)
    if (ArgPresent(s.id)) return SetNumberElement(var, element, s.value), 0;
  if (ArgPresent(6)) {
    // A numeric output variable is left untouched by the name queries.
    if (stringOut) SetStringElement(var, element, NameOr(ScriptFileName(r->scriptFile)));
    return 0;
  }
  if (ArgPresent(9)) {
    if (stringOut) SetStringElement(var, element, NameOr(ScriptFileName(outerFile)));
    return 0;
  }
  const Selector more[] = {
      {8, line},          {11, callLine},         {12, r->messageMarker[0]}, {13, r->messageMarker[1]},
      {16, r->blockDepth}, {17, r->callDepth},    {18, r->loopDepth},        {7, r->scriptFile},
  };
  for (const Selector& s : more)
    if (ArgPresent(s.id)) return SetNumberElement(var, element, s.value), 0;
  if (ArgPresent(10)) SetNumberElement(var, element, outerFile);
  if (ArgPresent(19) && stringOut) {
    static char text[kThreadStateTextMax];
    int n = EncodeThreadState(text, sizeof text, r);
    // A text cut short would not decode: one that does not fit the output
    // is refused instead.
    if (n < 0 || (size_t)n > kInfoTextMax) {
      ReportScriptError(900000, 1);
      return -1;
    }
    // The length is passed along because the encoder writes no terminator.
    StoreStringElement(var, element, text, (size_t)n);
  }
  return 0;
}
