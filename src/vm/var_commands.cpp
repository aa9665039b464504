/*
 * Carries out the script commands that convert, cut and rewrite variable elements, resize and
 * shift one-dimensional arrays, and answer questions about variables. Arguments are fetched first
 * and turned into ElementRef pairs, through which the helpers look up records and read and store
 * values. Text operations build their result in a separate buffer before storing it, since source
 * and destination may be the same element. The array helpers work directly on the record's storage
 * and rely on each string element owning a buffer of at least one byte.
 */
#include "vm/var_commands.h"
#include "vm/value_ops.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/sjis_convert.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest text an element holds (its capacity is 16 bits).
constexpr size_t kElementTextMax = 65534;

// Names an element by numbers, not by address, so it stays usable when a resize replaces the
// array's storage.
struct ElementRef {
  uint32_t variable;
  int64_t element;
};

// An absent argument reads as variable 0, element 0. A literal names no
// element (the evaluator leaves element -1): it reads as no variable, so
// it never stands for whatever variable an earlier expression named.
constexpr uint32_t kNoVariable = 0xFFFFFFFFu;

ElementRef RefOf(int id) {
  if (!ArgPresent(id)) return {0, 0};
  if (Arg(id).refElement < 0) return {kNoVariable, -1};
  return {Arg(id).refVariable, Arg(id).refElement};
}

// A number that belongs to no variable reads as undeclared, which makes the type checks of the
// callers refuse it.
int8_t TypeOf(uint32_t variable) {
  const VariableRecord* v = FindVariable(variable);
  return v ? v->type : (int8_t)kVarUndeclared;
}

// Turns a missing text into an empty one, so callers can measure and scan it without a null test.
const char* TextOf(ElementRef r) {
  const char* s = GetStringElement(r.variable, r.element);
  return s ? s : "";
}

int Fail(uint32_t code) {
  ReportScriptError(code, 1);
  return -1;
}

// Stores bytes into an element, cut at a character boundary when longer
// than an element holds.
int StoreText(ElementRef r, const char* bytes, size_t length) {
  // 65534 bytes plus the terminator make 65535, the largest 16-bit capacity. A two-byte character
  // that would straddle the limit is left out whole.
  if (length > kElementTextMax) length = SjisBoundary(bytes, kElementTextMax);
  return StoreStringElement(r.variable, r.element, bytes, length);
}

// ------------------------------------------------------------ conversion

int ConvertNumberText(ElementRef from, ElementRef to) {
  int8_t t0 = TypeOf(from.variable), t1 = TypeOf(to.variable);
  // Number to number and like to like are refused with 108200; what is converted is a number into
  // text or text into a number.
  if ((t0 <= kVarFloat && t1 <= kVarFloat) || t0 == t1) return Fail(108200);
  char buffer[400];
  if (t0 == kVarInt) {
    snprintf(buffer, sizeof buffer, "%lld", (long long)GetIntElement(from.variable, from.element));
    StoreText(to, buffer, strlen(buffer));
  } else if (t0 == kVarFloat) {
    // "%f" of the largest double is 316 bytes.
    snprintf(buffer, sizeof buffer, "%f", GetDoubleElement(from.variable, from.element));
    StoreText(to, buffer, strlen(buffer));
  } else if (t0 == kVarString) {
    const char* s = TextOf(from);
    // Only a lower-case "0x" starts a hexadecimal text. "0X1F" falls through to the decimal scan
    // and fails there on the X with 108210.
    if (s[0] == '0' && s[1] == 'x') {
      uint64_t u = 0;
      int digits = 0;
      for (const char* p = s + 2;; ++p) {
        int d = (*p >= '0' && *p <= '9') ? *p - '0'
                : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                                           : -1;
        if (d < 0) break;
        // Each digit shifts the earlier ones up by four bits: "0x1F" gives 1, then 1 * 16 + 15 =
        // 31. The scan stops at the first other character.
        u = (u << 4) | (uint64_t)d;
        ++digits;
      }
      // A malformed hexadecimal text skips the instruction without a report.
      if (digits == 0 || digits > 16) return -1;
      // Sixteen digits fill all 64 bits, so "0xFFFFFFFFFFFFFFFF" is stored as -1.
      SetNumberElement(to.variable, to.element, (int64_t)u);
      return 0;
    }
    // The scan only checks which characters occur, not their order: "12-3" passes and strtoll
    // stops at the second minus sign, giving 12. A single point anywhere selects the float
    // conversion, and an empty text becomes 0.
    bool decimal = false;
    for (const char* p = s; *p; ++p) {
      if (*p == '.')
        decimal = true;
      else if (!((*p >= '0' && *p <= '9') || *p == '-'))
        return Fail(108210);
    }
    if (decimal)
      SetElementFromDouble(to.variable, to.element, strtod(s, nullptr));
    else
      SetNumberElement(to.variable, to.element, (int64_t)strtoll(s, nullptr, 10));
  }
  return 0;
}

// ------------------------------------------------------------ text runs

bool TextOperands(ElementRef from) {
  // The source must be a text variable, and so must the destination when argument 1 names one.
  if (TypeOf(from.variable) != kVarString) return false;
  if (ArgPresent(1) && TypeOf(RefOf(1).variable) != kVarString) return false;
  return true;
}

// Without the second element a text operation writes back into the first
// (the command file decides whether that form occurs).
ElementRef Destination(ElementRef from) { return ArgPresent(1) ? RefOf(1) : from; }

// take: 3 (120010/120020), else remove: 2 (120110/120120).
int CutRun(ElementRef from, bool take) {
  // Argument 4 is the first character, counted from 1, and argument 5 the number of characters; p
  // and q become the byte range between them. For "ABCDE" with start 2 and count 3, p is 1 and q
  // is 4: taking gives "BCD", removing gives "AE".
  if (!TextOperands(from)) return Fail(108220);
  const char* s = TextOf(from);
  size_t len = strlen(s);
  int64_t start = ArgPresent(4) ? ArgValue(4) : 0;
  int64_t count = ArgPresent(5) ? ArgValue(5) : 0;
  size_t p = 0;
  // Start 0 and 1 both mean the first character, since the loop then does not run. Steps go by
  // whole characters, so a two-byte one is never split.
  for (int64_t k = 1; k < start; ++k) {
    p = SjisNext(s, p, len);
    if (p >= len) return Fail(take ? 120010 : 120110);
  }
  size_t q = p;
  for (int64_t k = 0; k < count; ++k) {
    // A run that reaches past the end is an error and is not shortened.
    if (q >= len) return Fail(take ? 120020 : 120120);
    q = SjisNext(s, q, len);
  }
  // The source may be the destination: build the result apart.
  char* out = (char*)malloc(len + 1);
  if (!out) {
    ReportError(100010, 1);
    return -1;
  }
  size_t n = 0;
  if (take) {
    memcpy(out, s + p, q - p);
    n = q - p;
  } else {
    memcpy(out, s, p);
    memcpy(out + p, s + q, len - q);
    // In the example above this is 1 + 5 - 4 = 2 bytes.
    n = p + len - q;
  }
  int result = StoreText(Destination(from), out, n);
  free(out);
  return result == 0 ? 0 : -1;
}

// ------------------------------------------------------------ width and case

enum TextOp { kToFull, kToHalf, kUpperAscii, kUpperCp932, kLowerAscii, kLowerCp932 };

// Width changes return their own output length. Case changes work in place on a copy and leave n
// at the input length.
int ConvertText(ElementRef from, TextOp op) {
  if (!TextOperands(from)) return Fail(108220);
  const char* s = TextOf(from);
  size_t len = strlen(s);
  // Sized to the input: a full-width copy is at most twice as long.
  char* out = (char*)malloc(2 * len + 1);
  if (!out) {
    ReportError(100010, 1);
    return -1;
  }
  size_t n = len;
  switch (op) {
    case kToFull: n = ToFullWidthSjis(s, len, out); break;
    case kToHalf: n = ToHalfWidthSjis(s, len, out); break;
    default:
      // The terminator is copied too, because the case functions get no length.
      memcpy(out, s, len + 1);
      if (op == kUpperAscii) UpperCaseSjis(out);
      if (op == kLowerAscii) ToLowerSjis(out);
      if (op == kUpperCp932) MbsUpr(out);
      if (op == kLowerCp932) MbsLwr(out);
      break;
  }
  int result = StoreText(Destination(from), out, n);
  free(out);
  return result == 0 ? 0 : -1;
}

// ------------------------------------------------------------ arrays

VariableRecord* OneDimensional(ElementRef r, const char* message) {
  // Array commands go on only with a declared number or string array of one dimension; otherwise
  // the message is shown and null returned.
  VariableRecord* v = FindVariable(r.variable);
  if (!v || v->dimCount != 1 || v->type < kVarInt || v->type > kVarString) {
    ShowMessageF("", "%s", message);
    return nullptr;
  }
  return v;
}

int ResizeCommand(ElementRef from) {
  VariableRecord* v = OneDimensional(from, "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。");
  if (!v) return -1;
  // The size can be set or changed by an operator: an array of 10 with "subtract 3" becomes 7.
  int64_t size = ApplyValueOp(Arg(13).extra, (int64_t)v->dims[0], ArgValue(13));
  if (size < 1) {
    ShowMessageF("", "%s", "変更後の配列サイズが不正です。");
    return -1;
  }
  // An unchanged size skips the reallocation.
  if (size != (int64_t)v->dims[0]) ResizeArray1D(from.variable, size);
  return 0;
}

// Empties element i: 0, 0.0 or the empty text (its buffer kept).
void ClearElement(VariableRecord* v, int64_t i) {
  // Writes into the string's buffer, so the pointer must not be null; ResizeArray1D gives each new
  // element one byte for this.
  if (v->type == kVarInt) v->ints[i] = 0;
  if (v->type == kVarFloat) v->doubles[i] = 0.0;
  if (v->type == kVarString) v->strings[i][0] = 0;
}

// Moves n elements from index from to index to (overlapping allowed);
// texts move with their buffers and capacities.
void MoveElements(VariableRecord* v, int64_t to, int64_t from, int64_t n) {
  // At the edges of an array there may be nothing to move, and a negative n would become a huge
  // size in the casts below.
  if (n <= 0) return;
  if (v->type == kVarInt) memmove(v->ints + to, v->ints + from, (size_t)n * sizeof(int64_t));
  if (v->type == kVarFloat) memmove(v->doubles + to, v->doubles + from, (size_t)n * sizeof(double));
  if (v->type == kVarString) {
    memmove(v->strings + to, v->strings + from, (size_t)n * sizeof(char*));
    memmove(v->capacities + to, v->capacities + from, (size_t)n * sizeof(uint16_t));
  }
}

// The array keeps its length: inserting at 1 in 1, 2, 3, 4 gives 1, 0, 2, 3 and the last value is
// lost.
int InsertElement(ElementRef from) {
  VariableRecord* v = OneDimensional(from, "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。");
  if (!v) return -1;
  int64_t n = v->elementCount, p = ArgValue(14);
  // A position before the array has no element to make room at.
  if (p < 0 || n < 1) return -1;
  // At or behind the last element nothing can shift, so only the last element is emptied.
  if (p >= n - 1) {
    ClearElement(v, n - 1);
    return 0;
  }
  // Saved before the move overwrites the last slot. Without it that buffer would be lost, and
  // slots p and p + 1 would share one pointer.
  char* dropped = v->type == kVarString ? v->strings[n - 1] : nullptr;
  uint16_t droppedCapacity = v->type == kVarString ? v->capacities[n - 1] : 0;
  MoveElements(v, p + 1, p, n - 1 - p);
  if (v->type == kVarString) {
    // The text that falls off the end becomes the new empty element.
    v->strings[p] = dropped;
    v->capacities[p] = droppedCapacity;
  }
  ClearElement(v, p);
  return 0;
}

// The reverse of InsertElement, again with a fixed length: deleting at 1 in 1, 2, 3, 4 gives 1, 3,
// 4, 0.
int DeleteElement(ElementRef from) {
  VariableRecord* v = OneDimensional(from, "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。");
  if (!v) return -1;
  int64_t n = v->elementCount, p = ArgValue(15);
  if (p < 0) return -1;
  // A position behind the array removes nothing and still counts as success.
  if (p > n - 1) return 0;
  char* removed = v->type == kVarString ? v->strings[p] : nullptr;
  uint16_t removedCapacity = v->type == kVarString ? v->capacities[p] : 0;
  MoveElements(v, p, p + 1, n - 1 - p);
  if (v->type == kVarString) {
    // The removed text's buffer moves to the end, where it becomes the empty last element; each
    // slot thus keeps a buffer of its own.
    v->strings[n - 1] = removed;
    v->capacities[n - 1] = removedCapacity;
  }
  ClearElement(v, n - 1);
  return 0;
}

// Arguments 17 to 28 form three groups of four flags, one mask per group. Argument 23 is 17 + 4 *
// 1 + 2 and sets bit 2 of the second mask.
int Reinitialise() {
  uint8_t masks[3] = {0, 0, 0};
  for (int t = 0; t < 3; ++t)
    for (int a = 0; a < 4; ++a)
      if (ArgPresent(17 + 4 * t + a)) masks[t] |= (uint8_t)(1u << a);
  ReinitGlobalVariables(-1, masks[0], masks[1], masks[2]);
  return 0;
}

}  // namespace

int ResizeArray1D(uint32_t variable, int64_t newSize) {
  VariableRecord* v = FindVariable(variable);
  if (!v || v->dimCount != 1) return -1;
  // Checked before allocating: on the 32-bit target a size times 8 could
  // wrap, and a refused size must leave the record as it was.
  if (newSize > kMaxElementCount) {
    ReportScriptErrorF(101100, 1, (int)kMaxElementCount);
    return -1;
  }
  if (newSize < 1) {
    ReportScriptError(101110, 1);
    return -1;
  }
  int64_t oldCount = v->elementCount;
  int64_t keep = oldCount < newSize ? oldCount : newSize;
  size_t n = (size_t)newSize;
  if (v->type == kVarInt || v->type == kVarFloat) {
    void* old = v->type == kVarInt ? (void*)v->ints : (void*)v->doubles;
    // Integers and doubles both take 8 bytes, so one path serves them, and the zeroed memory
    // already holds the value of new elements.
    void* fresh = calloc(n, 8);
    if (!fresh) {
      ReportError(100010, 1);
      return -1;
    }
    if (keep > 0) memcpy(fresh, old, (size_t)keep * 8);
    free(old);
    if (v->type == kVarInt)
      v->ints = (int64_t*)fresh;
    else
      v->doubles = (double*)fresh;
  } else if (v->type == kVarString) {
    char** strings = (char**)calloc(n, sizeof(char*));
    uint16_t* capacities = (uint16_t*)calloc(n, sizeof(uint16_t));
    bool ok = strings && capacities;
    // Only the added elements get a fresh buffer. The slots below keep stay null until the old
    // pointers are copied in.
    for (int64_t i = keep; ok && i < newSize; ++i) {
      strings[i] = (char*)malloc(1);
      if (!strings[i]) ok = false;
      else {
        strings[i][0] = 0;
        capacities[i] = 1;
      }
    }
    if (!ok) {
      if (strings)
        for (int64_t i = keep; i < newSize; ++i) free(strings[i]);
      free(strings);
      free(capacities);
      ReportError(100010, 1);
      return -1;
    }
    if (keep > 0) {
      // The texts themselves are not copied: their buffers pass to the new pointer array.
      memcpy(strings, v->strings, (size_t)keep * sizeof(char*));
      memcpy(capacities, v->capacities, (size_t)keep * sizeof(uint16_t));
    }
    // When shrinking, the texts beyond the new size have no slot to move to and are freed. After
    // that only the old pointer arrays themselves remain to be released.
    for (int64_t i = keep; i < oldCount; ++i) free(v->strings[i]);
    free(v->strings);
    free(v->capacities);
    v->strings = strings;
    v->capacities = capacities;
  } else {
    return -1;
  }
  // The size is recorded only once the new storage is in place, and before the element count is
  // computed again.
  v->dims[0] = (uint32_t)newSize;
  return ComputeElementCount(v);
}

// Does nothing beyond fetching the arguments.
int CmdEvalOnly101() { return FetchCommandArgs(kEvalOnly101Slot) != 0 ? -1 : 0; }

// Number conversion, taking and removing a run each end the command. The remaining operations can
// be combined and run in the order below until one fails.
int CmdVarOperation() {
  if (FetchCommandArgs(kVarOperationSlot) != 0) return -1;
  ElementRef from = RefOf(0);
  if (ArgPresent(6)) return ConvertNumberText(from, RefOf(1)) == 0 ? 0 : -1;
  if (ArgPresent(3)) return CutRun(from, true);
  if (ArgPresent(2)) return CutRun(from, false);
  // Listed in order of execution, not by argument number: width before case. Each operation reads
  // the source again, so with a separate destination the last one given decides the result.
  static const struct {
    int id;
    TextOp op;
  } kTextOps[] = {{11, kToFull}, {12, kToHalf}, {7, kUpperAscii}, {8, kUpperCp932}, {9, kLowerAscii}, {10, kLowerCp932}};
  for (const auto& t : kTextOps)
    if (ArgPresent(t.id) && ConvertText(from, t.op) != 0) return -1;
  // Resizing goes first, so insertion and deletion already work on the new length.
  if (ArgPresent(13) && ResizeCommand(from) != 0) return -1;
  if (ArgPresent(14) && InsertElement(from) != 0) return -1;
  if (ArgPresent(15) && DeleteElement(from) != 0) return -1;
  if (ArgPresent(16)) Reinitialise();
  return 0;
}

// ------------------------------------------------------------ info

namespace {

// Query results go to the element named by argument 1.
void Answer(int64_t value) {
  ElementRef to = RefOf(1);
  SetNumberElement(to.variable, to.element, value);
}

// Returns the index of the first element equal to the wanted value, from argument 20 onwards, or
// -1 when none matches. The type of the variable decides whether argument 17, 18 or 19 holds that
// value.
int64_t FindValue(const VariableRecord* v, uint32_t variable) {
  // Only the first dimension's run of elements, never past the storage.
  int64_t n = v->dimCount >= 1 ? (int64_t)v->dims[0] : 0;
  if (n > v->elementCount) n = v->elementCount;
  // The start is taken unsigned: a negative one lies past any array.
  uint32_t start = (uint32_t)ArgValue(20);
  if (v->type == kVarInt) {
    int64_t want = ArgValue(17);
    for (int64_t i = start; i < n; ++i)
      if (GetIntElement(variable, i) == want) return i;
  } else if (v->type == kVarFloat) {
    double want = (double)ArgValue(18);
    for (int64_t i = start; i < n; ++i)
      if (GetDoubleElement(variable, i) == want) return i;
  } else if (v->type == kVarString) {
    const char* want = ArgText(19);
    for (int64_t i = start; i < n; ++i) {
      const char* s = GetStringElement(variable, i);
      if (strcmp(s ? s : "", want) == 0) return i;
    }
  } else {
    return 0;
  }
  return -1;
}

// Compares by bytes and returns an index. The strict comparison keeps the earliest of equal texts:
// "b", "a", "a" gives 1.
int64_t SmallestText(const VariableRecord* v, uint32_t variable) {
  int64_t n = v->dimCount >= 1 ? (int64_t)v->dims[0] : 0;
  if (n > v->elementCount) n = v->elementCount;
  int64_t start = ArgValue(20);
  int64_t end = ArgPresent(21) ? ArgValue(21) : n - 1;
  // The range is kept inside the array.
  if (start < 0 || start >= n) return -1;
  // An end before the start needs no check: the loop is skipped and start is returned.
  if (end > n - 1) end = n - 1;
  int64_t best = start;
  const char* bestText = GetStringElement(variable, start);
  if (!bestText) bestText = "";
  for (int64_t i = start; i <= end; ++i) {
    const char* s = GetStringElement(variable, i);
    if (!s) s = "";
    if (strcmp(s, bestText) < 0) {
      best = i;
      bestText = s;
    }
  }
  return best;
}

}  // namespace

// Queries 2 to 13 return after the first one present. Queries 14 to 16 do not, so when several are
// given the later answer overwrites the earlier.
int CmdVarInfo() {
  if (FetchCommandArgs(kVarInfoSlot) != 0) return -1;
  ElementRef from = RefOf(0);
  VariableRecord* v = FindVariable(from.variable);
  // Takes the place of an unknown variable, so the queries below can read the record without
  // testing for null.
  static VariableRecord none;
  if (!v) v = &none;
  if (ArgPresent(2)) {
    Answer(v->type);
    return 0;
  }
  if (ArgPresent(3)) {
    const char* s = TextOf(from);
    // An empty text has no first character whose width could be told, so this query reports an
    // error.
    if (!s[0]) {
      ReportScriptErrorF(101450, 1, CommandName(kVarInfoSlot), ArgumentName(kVarInfoSlot, 3));
      return -1;
    }
    // The answer is the byte width of the first character.
    Answer(IsSjisLead((unsigned char)s[0]) ? 2 : 1);
    return 0;
  }
  if (ArgPresent(4)) {
    Answer(v->dimCount);
    return 0;
  }
  for (int k = 0; k < kMaxDimensions; ++k) {
    if (ArgPresent(5 + k)) {
      Answer((int64_t)v->dims[k]);
      return 0;
    }
  }
  if (ArgPresent(13)) {
    if (v->type != kVarString) return Fail(108220);
    const char* s = TextOf(from);
    size_t len = strlen(s);
    int64_t chars = 0;
    // Counts characters, not bytes: a two-byte character followed by "A" is 3 bytes long and
    // counts 2.
    for (size_t i = 0; i < len; i = SjisNext(s, i, len)) ++chars;
    Answer(chars);
    return 0;
  }
  if (ArgPresent(14)) Answer(FindValue(v, from.variable));
  if (ArgPresent(15) && v->type == kVarString) Answer(SmallestText(v, from.variable));
  if (ArgPresent(16)) {
    const unsigned char* s = (const unsigned char*)TextOf(from);
    int64_t code = s[0];
    // The lead byte forms the high half: 0x82 0xA0 gives 130 * 256 + 160 = 33440. If the text ends
    // after the lead byte, s[1] is the terminator and adds 0; an empty text answers 0.
    if (s[0] && IsSjisLead(s[0])) code = s[0] * 256 + s[1];
    Answer(code);
  }
  return 0;
}
