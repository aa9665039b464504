#include "vm/save_sections.h"

#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "files/save_data.h"
#include "scene/layer_image.h"
#include "vm/variables.h"
#include "core/byte_order.h"

// The save-data file bounds its reads by these figures; they must be the
// records' own.
static_assert(kSaveVariableRecordMax == 16 + 4 * kMaxDimensions + (uint64_t)kSaveDataBytesMax);
static_assert(kSaveLayerPayloadMax == 8 + kLayerRecordSize + (uint64_t)kImageSizeMax * 4 * kImageSizeMax);

static void AppendElement(ByteBuilder& b, const VariableRecord* v, int64_t k) {
  if (v->type == kVarString) {
    const char* s = v->strings ? v->strings[k] : nullptr;
    uint32_t n = s ? (uint32_t)strlen(s) : 0;
    b.U32(n);
    b.Bytes(s, n);
  } else if (v->type == kVarInt) {
    b.Bytes(&v->ints[k], 8);
  } else {
    b.Bytes(&v->doubles[k], 8);
  }
}

static uint32_t ElementBytes(const VariableRecord* v, int64_t k) {
  if (v->type != kVarString) return 8;
  const char* s = v->strings ? v->strings[k] : nullptr;
  return 4 + (s ? (uint32_t)strlen(s) : 0);
}

// A record the load would refuse is not saved: the player would find out
// only when the save is gone past repair. String elements longer than a
// load takes give a box, a record whose data outgrow the load's limit
// 108070. 0, or -1 after the report.
static int CheckVariableSavable(uint32_t variable, bool whole, int64_t element) {
  const VariableRecord* v = FindVariable(variable);
  if (!v || v->type < kVarInt || v->type > kVarString) return 0;  // refused by the encoder
  int64_t first = whole ? 0 : element, end = whole ? v->elementCount : element + 1;
  if (first < 0 || end > v->elementCount) return 0;
  uint64_t total = 0;
  for (int64_t k = first; k < end; ++k) {
    uint32_t n = ElementBytes(v, k);
    if (v->type == kVarString && n - 4 > kSaveStringMax) {
      ShowMessageF("", "( VAL_ID = %u [%lld] ) %u バイトを超える文字列はセーブできません。", variable, (long long)k,
                   kSaveStringMax);
      return -1;
    }
    total += n;
  }
  if (total > kSaveDataBytesMax) {
    ReportScriptError(108070, 1);
    return -1;
  }
  return 0;
}

// The uncompressed variable record; false when the variable has no data.
static bool EncodeVariableRecord(ByteBuilder& b, uint32_t variable, bool whole, int64_t element) {
  const VariableRecord* v = FindVariable(variable);
  if (!v || v->type < kVarInt || v->type > kVarString) return false;
  b.U32((uint32_t)v->type);
  if (whole) {
    b.U32((uint32_t)v->dimCount);
    for (int d = 0; d < v->dimCount; ++d) b.U32(v->dims[d]);
    uint64_t total = 0;
    for (int64_t k = 0; k < v->elementCount; ++k) total += ElementBytes(v, k);
    b.U32((uint32_t)total);
    for (int64_t k = 0; k < v->elementCount; ++k) AppendElement(b, v, k);
  } else {
    if (element < 0 || element >= v->elementCount) return false;
    b.U32(0);
    b.U32(ElementBytes(v, element));
    AppendElement(b, v, element);
  }
  return !b.failed;
}

int BuildVariableSection(int dno, uint32_t variable, bool whole, int64_t element) {
  if (CheckVariableSavable(variable, whole, element) != 0) return -1;
  ByteBuilder record;
  if (!EncodeVariableRecord(record, variable, whole, element)) {
    if (record.failed) ShowMessageF("", "メモリ不足です.");
    else ReportError(900000, 1);
    return -1;
  }
  return BuildSnappySection(dno, kSectionVariable, (uint16_t)variable, record);
}

int BuildVariableSetSection(int dno, int type, int attribute) {
  ByteBuilder set;
  uint64_t uncompressed = 0;
  for (uint32_t n = 0; n < g_VariableCount; ++n) {
    const VariableRecord& v = g_VariableTable[n];
    if (v.type != type || v.attribute != attribute) continue;
    // A record names its variable in 16 bits: a set that cannot hold one of
    // its variables is refused whole rather than saved without it.
    if (n > 0xFFFF) {
      ShowMessageF("", "( VAL_ID = %u ) 変数セットに入る変数番号は %u までです。", n, 0xFFFFu);
      return -1;
    }
    if (CheckVariableSavable(n, true, 0) != 0) return -1;
    ByteBuilder record;
    if (!EncodeVariableRecord(record, n, true, 0)) {
      ShowMessageF("", "メモリ不足です.");
      return -1;
    }
    if (!AppendSetRecord(set, (uint16_t)n, record, &uncompressed)) break;
  }
  return BuildSetSection(dno, set, uncompressed);
}

int BuildLayerSection(int dno, const LayerImage* r) {
  uint64_t pixelBytes = (uint64_t)(r->width > 0 ? r->width : 0) * 4u * (uint64_t)(r->height > 0 ? r->height : 0);
  if (!r->pixels) pixelBytes = 0;
  uint64_t n = 8 + kLayerRecordSize + pixelBytes;
  uint8_t* staging = n <= UINT32_MAX ? (uint8_t*)malloc((size_t)n) : nullptr;
  if (!staging) {
    ShowMessageF("", "メモリ不足です.");
    return -1;
  }
  WriteU32(staging, (uint32_t)kLayerRecordSize);
  WriteU32(staging + 4, (uint32_t)pixelBytes);
  EncodeLayerRecord(r, staging + 8);
  if (pixelBytes) memcpy(staging + 8 + kLayerRecordSize, r->pixels, (size_t)pixelBytes);
  int result = BuildZlibSection(dno, kSectionLayer, staging, (uint32_t)n);
  free(staging);
  return result;
}
