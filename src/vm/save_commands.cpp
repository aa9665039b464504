/*
 * Saves variables, variable sets and layers through numbered data blocks, and restores them one
 * section at a time. A write builds at most one section into an empty block, then sends the blocks
 * to a memory slot or a file; a call with neither target leaves them for a later one. A read
 * resolves its target layer first, fetches a section, and hands the payload to the restore step
 * for its kind. The restore steps treat the payload as unproven bytes: lengths, types and sizes
 * are compared with the target before anything is stored.
 */
#include "vm/save_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/frame_pacing.h"
#include "core/sjis.h"
#include "core/user_settings.h"
#include "files/save_data.h"
#include "vm/save_sections.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include "vm/declare_assign.h"

constexpr size_t kSaveNameMax = 32;

// The length limit applies to the name as given, before the suffix: 32 bytes plus ".sd" and the
// terminator make 36, which fits the 40-byte buffer of BuildSavePath.
int NormalizeSaveFileName(const char* name, char* out, const char* command) {
  size_t n = strlen(name);
  if (n > kSaveNameMax) {
    ReportScriptErrorF(102160, 1, command, name);
    return -1;
  }
  memcpy(out, name, n + 1);
  ToLowerSjis(out);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)out[i];
    // The second byte of a Shift-JIS character can have the value of a backslash, so it is stepped
    // over with its lead byte and not taken for a folder separator.
    if (IsSjisLead(c)) {
      ++i;
      continue;
    }
    if (c == '/') out[i] = '\\';
    // Either separator is refused, since a slash has just become a backslash; the name therefore
    // cannot leave the save folder through a subfolder.
    if (out[i] == '\\') {
      ReportScriptErrorF(102150, 1, command, name);
      return -1;
    }
  }
  // The name is already in lower case, so "DATA.SD" keeps its one suffix as "data.sd", while
  // "Data1" becomes "data1.sd". The four bytes copied include the terminator.
  if (n < 3 || strcmp(out + n - 3, ".sd") != 0) memcpy(out + n, ".sd", 4);
  return 0;
}

static int BuildSavePath(const char* name, char* path, size_t size, const char* command) {
  char file[kSaveNameMax + 8];
  if (NormalizeSaveFileName(name, file, command) != 0) return -1;
  snprintf(path, size, "%s%s", g_SaveFolder, file);
  return 0;
}

// The layer node of arguments 4 and 5; 101250 when it does not exist.
static ObjectNode* FindLayerArgument(int slot, char* path) {
  char relative[kObjectPathMax + 32];
  if (ArgPresent(5))
    snprintf(relative, sizeof relative, "%s.%lld", ArgText(4), (long long)ArgValue(5));
  else
    snprintf(relative, sizeof relative, "%s", ArgText(4));
  int group = ResolveObjectPath(path, relative, g_LayerBasePath, 0);
  // A result of -1 ends here without a report; other negative groups go on to the 101250 report
  // below.
  if (group == -1) return nullptr;
  ObjectNode* node = group < 0 ? nullptr : FindObjectByPath(g_LayerTree, path, group);
  if (!node || !LayerOf(node)) {
    ReportScriptErrorF(101250, 1, CommandName(slot), relative);
    return nullptr;
  }
  return node;
}

int CmdSaveWrite() {
  if (FetchCommandArgs(kSaveWriteSlot) != 0) return -1;
  const char* command = CommandName(kSaveWriteSlot);
  bool toSlot = ArgPresent(1);
  int64_t slot = toSlot ? ArgValue(1) : 0;
  // This value is tested ahead of the range check and ends the command at once, so the block and
  // section arguments are not looked at.
  if (toSlot && slot == kSlotPackAll) return PackMemorySlotsToBlock();
  if (toSlot && (slot < 0 || slot >= kMemorySlotCount)) {
    ReportScriptErrorF(101000, 1, command, ArgumentName(kSaveWriteSlot, 1), (long long)slot, 0, kMemorySlotCount - 1);
    return -1;
  }
  char path[kPathMax + 64];
  // A slot takes precedence: when both are given, the file name is ignored.
  bool toFile = !toSlot && ArgPresent(0);
  if (toFile && BuildSavePath(ArgText(0), path, sizeof path, command) != 0) return -1;

  if (ArgPresent(2)) {
    int64_t dno = ArgValue(2);
    if (dno < 1 || dno > kDataBlockCount) {
      ReportScriptErrorF(101000, 1, command, ArgumentName(kSaveWriteSlot, 2), (long long)dno, 1, kDataBlockCount);
      return -1;
    }
    // Block numbers start at 1 while the array starts at 0. A filled block is refused, not
    // overwritten, so it has to be freed before it is built again.
    if (g_DataBlocks[dno - 1].length) {
      ReportScriptErrorF(102170, 1, command, ArgumentName(kSaveWriteSlot, 2), (int)dno);
      return -1;
    }
    int type = 0, attribute = 0;
    // Arguments 6 to 17 form three groups of four switches: the group gives the type, the place
    // within it the attribute. The highest of each is kept separately, so arguments 7 (type 1,
    // attribute 2) and 14 (type 3, attribute 1) together select type 3, attribute 2.
    for (int k = 0; k < 12; ++k) {
      if (!ArgPresent(6 + k)) continue;
      if (k / 4 + 1 > type) type = k / 4 + 1;
      if (k % 4 + 1 > attribute) attribute = k % 4 + 1;
    }
    int built = 0;
    // Only one section is built per call: a variable set wins over a layer, and a layer over a
    // single variable. With none of them, built stays 0 and the blocks are written as they are.
    if (type) {
      built = BuildVariableSetSection((int)dno, type, attribute);
    } else if (ArgPresent(4)) {
      char layerPath[kObjectPathMax + 1];
      ObjectNode* node = FindLayerArgument(kSaveWriteSlot, layerPath);
      if (!node) return -1;
      built = BuildLayerSection((int)dno, LayerOf(node));
    } else if (ArgPresent(3)) {
      const ArgumentSlot& a = Arg(3);
      built = BuildVariableSection((int)dno, a.refVariable, a.refFlag != 0, a.refElement);
    }
    if (built != 0) return -1;
  }

  if (toSlot) return WriteBlocksToSlot((int)slot);
  if (toFile) {
    SaveCommandNames names{command, ArgumentName(kSaveWriteSlot, 2), ArgText(0)};
    return WriteBlocksToFile(path, names);
  }
  return 0;
}

// Every check of a restore comes before the first store; with store false
// only the checks are made (a variable set is checked whole first).
static int RestoreOrCheckVariable(uint32_t variable, bool whole, int64_t element, const uint8_t* p, size_t length,
                                  const char* shownName, const char* command, bool store) {
  VariableRecord* v = FindVariable(variable);
  // A number outside the table (from a damaged set) has no variable to fill.
  if (!v || length < 12) {
    ReportScriptError(900000, 1);
    return -1;
  }
  // The record holds the type, the dimension count, one size per dimension, the byte count and
  // then the data. With two dimensions the byte count is at offset 16 and the data start at 20.
  uint32_t type = ReadU32(p), dims = ReadU32(p + 4);
  if (type >= 1 && type <= 3 && (int)type != v->type) {
    int declaring = v->type == kVarInt ? kVarDeclareIntSlot : v->type == kVarFloat ? kVarDeclareFloatSlot : kVarDeclareStrSlot;
    ReportScriptErrorF(102120, 1, command, CommandName(declaring));
    return -1;
  }
  // The dimension limit is tested before the count is used in a length or an offset, which keeps 4
  // * dims small; the length test then covers the size words and the byte count read below.
  if (type < 1 || type > 3 || dims > (uint32_t)kMaxDimensions || length < 12 + 4 * (size_t)dims) {
    ReportScriptError(900000, 1);
    return -1;
  }
  uint32_t bytes = ReadU32(p + 8 + 4 * dims);
  if (bytes > kSaveDataBytesMax) {
    ReportScriptError(108070, 1);
    return -1;
  }
  int64_t count = 1;
  if (whole) {
    // Each dimension must agree, not just the total: a 10 by 20 record is refused by a 20 by 10
    // variable although both hold 200 elements.
    if ((int)dims != v->dimCount) {
      ReportScriptError(108080, 1);
      return -1;
    }
    for (uint32_t d = 0; d < dims; ++d)
      if (ReadU32(p + 8 + 4 * d) != v->dims[d]) {
        ReportScriptError(108090, 1);
        return -1;
      }
    // The count comes from the target and not from the record, so the stores below stay within the
    // variable's own arrays.
    count = v->elementCount;
  } else if (dims > 0) {
    ReportScriptError(108080, 1);
    return -1;
  }
  const uint8_t* data = p + 12 + 4 * dims;
  size_t available = length - 12 - 4 * (size_t)dims;
  // The data must be exactly the elements the target holds, inside the record.
  if (bytes > available) {
    ReportScriptError(900000, 1);
    return -1;
  }
  int64_t first = whole ? 0 : element;
  if (type != kVarString) {
    // Integers and floats both take 8 bytes, so five elements need exactly 40.
    if ((uint64_t)bytes != 8 * (uint64_t)count) {
      ReportScriptError(900000, 1);
      return -1;
    }
    for (int64_t k = 0; store && k < count; ++k) {
      int64_t target = first + k;
      // A single element outside the variable is skipped, and the call still returns 0.
      if (target < 0 || target >= v->elementCount) continue;
      if (type == kVarInt)
        memcpy(&v->ints[target], data + 8 * k, 8);
      else
        memcpy(&v->doubles[target], data + 8 * k, 8);
    }
    return 0;
  }
  // Strings: every element is checked before the first one is stored, so a
  // refused file leaves the variable as it was.
  uint64_t at = 0;
  for (int64_t k = 0; k < count; ++k) {
    // The position never passes bytes, because each length is checked against the remainder before
    // the step; these unsigned subtractions therefore cannot wrap.
    if (bytes - at < 4) {
      ReportScriptError(900000, 1);
      return -1;
    }
    uint32_t n = ReadU32(data + at);
    if (n > kSaveStringMax) {
      ShowMessageF("",
                   "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、予期せぬ動作"
                   "をおこなう恐れがあります。\r\n読み込みを強制的に中断します。",
                   shownName);
      return -1;
    }
    if (n > bytes - at - 4) {
      ReportScriptError(900000, 1);
      return -1;
    }
    at += 4 + n;
  }
  // The strings must use up the data exactly: lengths 3 and 0 need 4 + 3 + 4 = 11 bytes, and a
  // twelfth would be refused.
  if (at != bytes) {
    ReportScriptError(900000, 1);
    return -1;
  }
  if (!store) return 0;
  // The second walk reads the lengths without testing them, relying on the first walk having
  // covered the same bytes.
  at = 0;
  for (int64_t k = 0; k < count; ++k) {
    uint32_t n = ReadU32(data + at);
    int64_t target = first + k;
    if (target >= 0 && target < v->elementCount &&
        SetStringElementBytes(variable, target, (const char*)data + at + 4, n) != 0)
      return -1;
    at += 4 + n;
  }
  return 0;
}

int RestoreVariable(uint32_t variable, bool whole, int64_t element, const uint8_t* p, size_t length,
                    const char* shownName, const char* command) {
  return RestoreOrCheckVariable(variable, whole, element, p, length, shownName, command, true);
}

int RestoreLayerImage(ObjectNode* node, const char* path, const uint8_t* p, size_t length) {
  if (length < 8 || ReadU32(p) != (uint32_t)kLayerRecordSize) {
    ReportScriptError(108110, 1);
    return -1;
  }
  int32_t width, height;
  // The whole layer record must be present before the width and height are read out of it.
  if (length < 8 + (size_t)kLayerRecordSize) {
    ReportScriptError(108110, 1);
    return -1;
  }
  memcpy(&width, p + 8 + layer_offsets::kWidth, 4);
  memcpy(&height, p + 8 + layer_offsets::kWidth + 4, 4);
  if (width > kImageSizeMax) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", width, height);
    ReportError(100010, 1);
    return -1;
  }
  // Sizes and the pixel count are checked against the bytes present before
  // the old layer is touched. The height is not limited: a save written
  // elsewhere may hold a layer taller than any image file, and its pixel
  // count (a 32-bit word) already bounds it.
  uint64_t pixelBytes = (uint64_t)ReadU32(p + 4);
  // The stated byte count must match the size: 100 by 50 needs 20000. The subtraction cannot wrap,
  // as the length already covers the header and the record.
  if (width < 1 || height < 1 || pixelBytes != (uint64_t)width * 4 * (uint64_t)height ||
      length - 8 - kLayerRecordSize < pixelBytes) {
    ReportScriptError(108110, 1);
    return -1;
  }
  // The buffer rule's spare row and four bytes, whatever the height.
  uint64_t bytes = pixelBytes + (uint64_t)width * 4 + 4;
  // The new buffer is obtained and filled before the old layer is deleted, so running out of
  // memory here leaves the old layer in place. For 100 by 50 it takes 20000 + 400 + 4 bytes.
  uint32_t* buffer = bytes <= (uint64_t)SIZE_MAX ? (uint32_t*)malloc((size_t)bytes) : nullptr;
  if (!buffer) {
    ReportErrorF(104030, 1, "");
    return -1;
  }
  memcpy(buffer, p + 8 + kLayerRecordSize, (size_t)pixelBytes);
  memset((uint8_t*)buffer + pixelBytes, 0, (size_t)(bytes - pixelBytes));

  // The old layer goes the way the delete command takes it: its area is
  // redrawn, and no window root or capture reference keeps the freed node.
  MarkDeletedLayerDirty(node, node->group != 0);
  // From here node must not be used; the new layer is found by path, which therefore must not
  // point into the deleted node.
  DeleteObjectSubtree(node);
  ObjectNode* fresh = CreateObjectNode(g_LayerTree, path, 0, 1);
  LayerImage* r = AttachNewLayerRecord(fresh);
  if (!r) {
    free(buffer);
    return -1;
  }
  InstallImageBuffer(r, buffer, width, height);
  // The rectangle's far edges are inclusive: 100 by 50 gives 0, 0, 99, 49.
  r->dirtyRect = DirtyRect{0, 0, (int64_t)width - 1, (int64_t)height - 1};
  r->hasDirty = 1;
  r->fullRedraw = 1;
  MarkObjectDirty(fresh);
  return 0;
}

int RestoreVariableSet(const uint8_t* payload, uint32_t length, const char* shownName, const char* command) {
  // Every record is read and checked before the first variable changes, so
  // damage anywhere in the set leaves all of them as they were.
  std::vector<SetRecord> records;
  uint32_t position = 0;
  int result = 0;
  for (;;) {
    SetRecord record{};
    int r = NextSetRecord(payload, length, &position, &record);
    if (r == 0) break;
    if (r < 0) {
      result = -1;
      break;
    }
    // The record joins the list before it is checked, so that the loop at the end frees its data
    // even when the check refuses it.
    records.push_back(record);
    if (RestoreOrCheckVariable(record.variable, true, 0, record.data, record.length, shownName, command, false) != 0) {
      result = -1;
      break;
    }
  }
  for (size_t k = 0; result == 0 && k < records.size(); ++k)
    result = RestoreOrCheckVariable(records[k].variable, true, 0, records[k].data, records[k].length, shownName,
                                    command, true);
  for (SetRecord& r : records) free(r.data);
  return result;
}

int CmdSaveRead() {
  if (FetchCommandArgs(kSaveReadSlot) != 0) return -1;
  const char* command = CommandName(kSaveReadSlot);
  char layerPath[kObjectPathMax + 1] = {0};
  ObjectNode* node = nullptr;
  if (ArgPresent(4)) {
    node = FindLayerArgument(kSaveReadSlot, layerPath);
    if (!node) return -1;
  }
  int64_t dno = ArgPresent(2) ? ArgValue(2) : 0;
  SaveCommandNames names{command, ArgumentName(kSaveReadSlot, 2), "(mem)"};
  LoadedSection s{};
  int result;
  if (ArgPresent(1)) {
    result = ReadSectionFromSlot((int)ArgValue(1), (int)dno, names, &s);
  } else {
    char path[kPathMax + 64];
    if (BuildSavePath(ArgText(0), path, sizeof path, command) != 0) return -1;
    names.fileName = ArgText(0);
    result = ReadSectionFromFile(path, (int)dno, names, &s);
  }
  if (result != 0) return -1;
  // This outcome has no section to restore, so the command ends without using the payload or
  // resetting the pacing clock.
  if (s.slotSet) return 0;
  if (s.kind == kSectionVariableSet) {
    result = RestoreVariableSet(s.payload, s.length, names.fileName, command);
  } else if (s.kind == kSectionLayer) {
    // The kind of section and the arguments must agree: a layer section needs a layer argument,
    // and a single variable refuses one. A variable set carries its own targets and ignores both.
    if (!node) {
      ReportScriptError(108050, 1);
      result = -1;
    } else {
      result = RestoreLayerImage(node, layerPath, s.payload, s.length);
    }
  } else if (node) {
    ReportScriptError(108100, 1);
    result = -1;
  } else {
    const ArgumentSlot& a = Arg(3);
    // Without a target variable the section is read and dropped, and the command still succeeds.
    result = ArgPresent(3) ? RestoreVariable(a.refVariable, a.refFlag != 0, a.refElement, s.payload, s.length,
                                             names.fileName, command)
                           : 0;
  }
  // The payload belongs to this command after a successful read, so refused restores come through
  // here too.
  free(s.payload);
  if (result == 0) ResetPacingClock();
  return result;
}

int CmdSaveBlocksFree() {
  if (FetchCommandArgs(kSaveBlocksFreeSlot) != 0) return -1;
  FreeDataBlocks(-1);
  return 0;
}

int CmdEvalOnly88() { return FetchCommandArgs(kEvalOnly88Slot) != 0 ? -1 : 0; }
