/*
 * Keeps the script variables in one table of records, each holding its elements as a flat array of
 * integers, doubles or texts. To declare a variable, its dimCount and dims must be set in the
 * record first; an Init function then has ComputeElementCount turn them into an element count,
 * frees the old storage and fills new storage with the start value. The accessors look the record
 * up, check the index against that count and convert between the two number types. Getters send
 * numbers below 1000 to the system variable readers, while setters write to the record itself.
 */
#include "vm/variables.h"
#include "core/error_report.h"
#include "vm/system_variables.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

VariableRecord* g_VariableTable = nullptr;
uint32_t g_VariableCount = 0;
uint64_t g_VariableGeneration = 0;

int64_t TruncateToInt64(double d) {
  // NaN fails both comparisons and so ends up here. The lower limit itself does too, which gives
  // the same value as the cast would.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return (int64_t)d;
}

// elementCount must still match the allocated texts, because it bounds the loop that frees them.
// The memset also wipes the attribute and dimensions, and leaves null pointers, so clearing the
// record again does no harm.
void ClearVariable(VariableRecord* v) {
  ++g_VariableGeneration;
  free(v->ints);
  free(v->doubles);
  if (v->strings) {
    for (int64_t i = 0; i < v->elementCount; ++i) free(v->strings[i]);
    free(v->strings);
  }
  free(v->capacities);
  memset(v, 0, sizeof *v);
}

void FreeVariableTable() {
  ++g_VariableGeneration;
  for (uint32_t i = 0; i < g_VariableCount; ++i) ClearVariable(&g_VariableTable[i]);
  free(g_VariableTable);
  g_VariableTable = nullptr;
  g_VariableCount = 0;
}

int AllocVariableTable(uint32_t count) {
  FreeVariableTable();
  ++g_VariableGeneration;
  // A count of 0 still asks for one record, so that null can only mean a failed allocation;
  // g_VariableCount stays 0 and FindVariable finds nothing.
  g_VariableTable = (VariableRecord*)calloc(count ? count : 1, sizeof(VariableRecord));
  if (!g_VariableTable) {
    ReportError(100010, 1);
    return -1;
  }
  g_VariableCount = count;
  return 0;
}

static inline bool InRange(const VariableRecord* v, int64_t index) {
  return index >= 0 && index < v->elementCount;
}

int64_t GetIntElement(uint32_t variable, int64_t index) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index)) return 0;
  if (variable < kFirstScriptVariable) return ReadSystemIntVariable(variable, index);
  // The type decides which array exists; reading another type's array would
  // go through a null or stale pointer.
  if (v->type == kVarInt) return v->ints[index];
  if (v->type == kVarFloat) return TruncateToInt64(v->doubles[index]);
  return 0;
}

double GetDoubleElement(uint32_t variable, int64_t index) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index)) return 0.0;
  if (variable < kFirstScriptVariable) return ReadSystemFloatVariable(variable, index);
  if (v->type == kVarFloat) return v->doubles[index];
  if (v->type == kVarInt) return (double)v->ints[index];
  return 0.0;
}

// A system variable's text is computed into the shared buffer and then stored in the record, so
// the caller gets a pointer into the record in both cases. It lasts only until that element is
// next written or released, and reading the same system element again is such a write.
const char* GetStringElement(uint32_t variable, int64_t index) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index) || v->type != kVarString) return nullptr;
  if (variable < kFirstScriptVariable) {
    static char buffer[4096];
    buffer[0] = 0;
    ReadSystemStringVariable(variable, buffer, sizeof buffer, index);
    if (SetStringElement(variable, index, buffer) != 0) return nullptr;
  }
  return v->strings[index];
}

int SetNumberElement(uint32_t variable, int64_t index, int64_t value) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index)) return -1;
  if (v->type == kVarInt) {
    v->ints[index] = value;
  } else if (v->type == kVarFloat) {
    v->doubles[index] = (double)value;
  } else {
    ReportScriptError(101140, 1);
  }
  return 0;
}

int SetElementFromDouble(uint32_t variable, int64_t index, double value) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index)) return -1;
  if (v->type == kVarInt) {
    v->ints[index] = TruncateToInt64(value);
  } else if (v->type == kVarFloat) {
    v->doubles[index] = value;
  } else {
    ReportScriptError(101140, 1);
  }
  return 0;
}

// Checks neither number, index nor type: the caller must have done so, as StoreStringElement does.
// The bytes must not lie in the element being written, since realloc may move it. Buffers only
// grow, and a growing write can move the text without changing g_VariableGeneration.
int SetStringElementBytes(uint32_t variable, int64_t index, const char* bytes, size_t length) {
  VariableRecord* v = &g_VariableTable[variable];
  // A capacity is 16 bits wide: longer texts are cut rather than wrapping it.
  if (length > 65534) length = 65534;
  if (v->capacities[index] < length + 1) {
    // The result is held in p first: if realloc fails, the element keeps its old block, text and
    // capacity.
    char* p = (char*)realloc(v->strings[index], length + 1);
    if (!p) {
      ReportError(100010, 1);
      return -1;
    }
    v->strings[index] = p;
    v->capacities[index] = (uint16_t)(length + 1);
  }
  memcpy(v->strings[index], bytes, length);
  v->strings[index][length] = 0;
  return 0;
}

int StoreStringElement(uint32_t variable, int64_t index, const char* bytes, size_t length) {
  VariableRecord* v = FindVariable(variable);
  if (!v || !InRange(v, index)) return -1;
  if (v->type != kVarString) {
    ReportScriptError(101140, 1);
    return -1;
  }
  return SetStringElementBytes(variable, index, bytes, length);
}

int SetStringElement(uint32_t variable, int64_t index, const char* text) {
  return StoreStringElement(variable, index, text, strlen(text));
}

// Zero dimensions give one element, a plain scalar. Sizes 2000 and 3000 give 6000000, above the
// limit of 4000000, and are refused with 101100; a size of 0 is refused with 101110. elementCount
// is written only on success.
int ComputeElementCount(VariableRecord* v) {
  ++g_VariableGeneration;
  int64_t count = 1;
  int dims = v->dimCount < 0 ? 0 : (v->dimCount > kMaxDimensions ? kMaxDimensions : v->dimCount);
  for (int k = 0; k < dims; ++k) {
    count *= (int64_t)v->dims[k];
    if (count == 0) break;
    // Stop before the product can wrap: eight 32-bit sizes overflow 64 bits.
    if (count > kMaxElementCount) break;
  }
  if (count > kMaxElementCount) {
    ReportScriptErrorF(101100, 1, (int)kMaxElementCount);
    return -1;
  }
  if (count <= 0) {
    ReportScriptError(101110, 1);
    return -1;
  }
  v->elementCount = count;
  return 0;
}

// Frees the storage of every type (not only the new one), so that a
// redeclared variable never keeps a stale array of another size.
static void ReleaseElements(VariableRecord* v, int64_t oldCount) {
  free(v->ints);
  v->ints = nullptr;
  free(v->doubles);
  v->doubles = nullptr;
  if (v->strings) {
    for (int64_t i = 0; i < oldCount; ++i) free(v->strings[i]);
    free(v->strings);
    v->strings = nullptr;
  }
  free(v->capacities);
  v->capacities = nullptr;
}

static VariableRecord* PrepareInit(uint32_t variable, int8_t type) {
  VariableRecord* v = FindVariable(variable);
  if (!v) return nullptr;
  ++g_VariableGeneration;
  // Taken before ComputeElementCount overwrites it, because the old texts must be freed by the old
  // count. When 10 texts are redeclared as 3, freeing by the new count would leak 7; when 3 become
  // 10, it would read past the array.
  int64_t oldCount = v->elementCount;
  if (ComputeElementCount(v) != 0) return nullptr;
  ReleaseElements(v, oldCount);
  v->type = type;
  return v;
}

int InitIntVariable(uint32_t variable, int64_t value) {
  VariableRecord* v = PrepareInit(variable, kVarInt);
  if (!v) return -1;
  v->ints = (int64_t*)malloc((size_t)v->elementCount * sizeof(int64_t));
  if (!v->ints) {
    // With a count of 0 the accessors' range check refuses every index, so none of them reaches
    // the null array.
    v->type = kVarUndeclared;
    v->elementCount = 0;
    ReportError(100010, 1);
    return -1;
  }
  for (int64_t i = 0; i < v->elementCount; ++i) v->ints[i] = value;
  return 0;
}

int InitFloatVariable(uint32_t variable, double value) {
  VariableRecord* v = PrepareInit(variable, kVarFloat);
  if (!v) return -1;
  v->doubles = (double*)malloc((size_t)v->elementCount * sizeof(double));
  if (!v->doubles) {
    v->type = kVarUndeclared;
    v->elementCount = 0;
    ReportError(100010, 1);
    return -1;
  }
  for (int64_t i = 0; i < v->elementCount; ++i) v->doubles[i] = value;
  return 0;
}

// The text must not point into this variable's own elements, because PrepareInit frees them before
// the text is copied.
int InitStringVariable(uint32_t variable, const char* text, size_t length) {
  VariableRecord* v = PrepareInit(variable, kVarString);
  if (!v) return -1;
  if (length > 65534) length = 65534;
  int64_t n = v->elementCount;
  // Zeroed slots let ReleaseElements run over all n entries when a later allocation fails: those
  // not yet filled are null, which free ignores.
  v->strings = (char**)calloc((size_t)n, sizeof(char*));
  v->capacities = (uint16_t*)calloc((size_t)n, sizeof(uint16_t));
  bool ok = v->strings && v->capacities;
  for (int64_t i = 0; ok && i < n; ++i) {
    v->strings[i] = (char*)malloc(length + 1);
    if (!v->strings[i]) {
      ok = false;
      break;
    }
    memcpy(v->strings[i], text, length);
    v->strings[i][length] = 0;
    v->capacities[i] = (uint16_t)(length + 1);
  }
  if (!ok) {
    ReleaseElements(v, n);
    v->type = kVarUndeclared;
    v->elementCount = 0;
    ReportError(100010, 1);
    return -1;
  }
  return 0;
}
