// sdtool: lists the sections of a save-data file, and writes small valid
// save files (built by the engine's own writer) as fuzz seeds (usage:
// README.md).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error_report.h"

#include "files/save_data.h"
#include "vm/save_sections.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "tools/common/direct_compression.h"
#include "tools/common/tool_files.h"
#include "vm/variables.h"
#include "app/engine_wiring.h"
#include "core/byte_order.h"

static const char kUsage[] =
    "usage: sdtool dump FILE\n"
    "       sdtool seeds DIR\n"
    "       sdtool --help\n";

// Callers return this result as their own, so whatever ToolMessage gives back becomes the exit
// status of main.
static int Fail(const std::string& message) { return ToolMessage("sdtool", kToolFailed, message); }

// Checks each length before the read that depends on it and prints as it walks. A file damaged
// halfway therefore still lists the sections before the damage, and only then comes the failure
// message on top of the listing.
static int Dump(const char* path) {
  std::vector<uint8_t> b;
  std::string reason;
  if (!ReadToolInput(path, &b, &reason)) return Fail(std::string(path) + ": " + reason);
  if (b.empty()) return Fail(std::string(path) + ": is empty");
  // The size test must come first: memcmp reads four bytes, and a file of one to three bytes does
  // not have them.
  if (b.size() < 4 || memcmp(b.data(), "KZSD", 4) != 0) return Fail(std::string(path) + ": is not a save-data file");
  if (b.size() < kSaveHeaderSize)
    return Fail(std::string(path) + ": damaged: the header is cut at " + std::to_string(b.size()) + " of " +
                std::to_string(kSaveHeaderSize) + " bytes");
  printf("version %u sections %u entries %u size %zu\n", ReadU32(b.data() + 4), ReadU32(b.data() + 8), ReadU32(b.data() + 12), b.size());
  // Table numbers start at 1, so table 1 has its offset at byte 16, just after the entry count at
  // byte 12, and table 1024 at byte 4108. An offset of 0 prints no line.
  for (uint32_t d = 1; d <= 1024; ++d)
    if (uint32_t at = ReadU32(b.data() + 12 + 4 * d)) printf("table dno %u offset %u\n", d, at);
  // Steps from section to section by their stored sizes and does not use the offset table. Both
  // views are printed, so a table that disagrees with the sections shows up in the listing.
  for (size_t at = kSaveHeaderSize; at < b.size();) {
    // A section needs its 16-byte header whole before any field is read. The loop condition keeps
    // at below the size, so the subtraction cannot wrap.
    if (b.size() - at < 16) {
      printf("damaged tail at %zu (%zu bytes)\n", at, b.size() - at);
      return Fail(std::string(path) + ": damaged: " + std::to_string(b.size() - at) + " bytes after the last section at " +
                  std::to_string(at));
    }
    uint32_t stored = ReadU32(b.data() + at + 8);
    printf("section at %zu dno %u kind %u flag %u field %u stored %u uncompressed %u\n", at, ReadU32(b.data() + at), b[at + 4],
           b[at + 5], b[at + 6] | b[at + 7] << 8, stored, ReadU32(b.data() + at + 12));
    // Compares with the bytes left after the header instead of adding to at. The check for 16
    // bytes above keeps the right side from going below zero.
    if (stored > b.size() - at - 16) {
      printf("damaged: section runs past the end\n");
      return Fail(std::string(path) + ": damaged: the section at " + std::to_string(at) + " runs past the end of the file");
    }
    // Moves on by at least 16 bytes, so even a section with nothing stored cannot stall the walk.
    // With 20 stored bytes the next header is 36 bytes on.
    at += 16 + stored;
  }
  return kToolOk;
}

// The shape and attribute go into the record before the Init call, which is handed only the number
// and the start value. A dim of 0 declares a variable without dimensions; other values declare one
// dimension of that size.
static void Declare(uint32_t n, VariableType t, uint32_t dim, uint8_t attribute) {
  VariableRecord* v = &g_VariableTable[n];
  v->dimCount = dim ? 1 : 0;
  v->dims[0] = dim;
  v->attribute = attribute;
  if (t == kVarInt) InitIntVariable(n, 0);
  if (t == kVarFloat) InitFloatVariable(n, 1.5);
  if (t == kVarString) InitStringVariable(n, "seed", 4);
}

// The engine's reports. A tool has no compiled error table: the writer's
// report of a failed write gets a text of its own, naming the file and the
// reason (its arguments: command, file, errno, the system's reason).
static const uint32_t kWriteFailureCode[] = {102140};
// "%.0s" takes the command argument and prints nothing for it, which keeps the later arguments in
// step. The result reads like "out/vars.sd: cannot be written (errno 13): Permission denied".
static const char* const kWriteFailureText[] = {"%.0s%s: cannot be written (errno %d): %s"};
static void PrintReport(const char*, const char* text, uint32_t code) {
  if (code == kWriteFailureCode[0]) fprintf(stderr, "sdtool: %s\n", text);
  else fprintf(stderr, "sdtool: error %u: %s\n", code, text);
}
// Prints to stderr and answers 1 at once, so a message from the engine does not hold up a run with
// nobody at the screen.
static int PrintBox(const char*, const char* text, uint32_t) {
  fprintf(stderr, "sdtool: %s\n", text);
  return 1;
}

// Builds sections with the engine's writer, then saves them under a name, one seed file after
// another. Two kinds of failure are kept apart: failed gathers refusals by the Build and Pack
// calls, while failedPath names the first file that could not be written.
static int Seeds(const std::string& dir) {
  std::error_code ec;
  // With ec these calls return false on an error instead of throwing, so an unreadable path also
  // ends in a plain message.
  if (!std::filesystem::exists(dir, ec)) return Fail(dir + ": no such folder");
  if (!std::filesystem::is_directory(dir, ec)) return Fail(dir + ": is not a folder");
  // The count has to lie above the highest number declared below, 1002, because Declare indexes
  // the table directly.
  if (AllocVariableTable(1010) != 0) return Fail("out of memory");
  Declare(1000, kVarInt, 4, 1);
  Declare(1001, kVarString, 3, 2);
  Declare(1002, kVarFloat, 0, 1);
  // Gives -1, 999, 1999 and 2999, so the seed holds a negative number as well as positive ones.
  for (int k = 0; k < 4; ++k) g_VariableTable[1000].ints[k] = k * 1000 - 1;
  std::string failedPath;
  // Writes the blocks built so far; the first failure stops the seeds.
  auto write = [&](const char* name) {
    if (!failedPath.empty()) return;
    std::string path = dir + "/" + name;
    SaveCommandNames names{"sdtool", "dno", path.c_str()};
    if (WriteBlocksToFile(path.c_str(), names) != 0) failedPath = path;
  };
  // Joined with | and not ||, so one refusal does not keep the other sections from being built.
  int failed = 0;
  failed |= BuildVariableSection(1, 1000, true, 0) | BuildVariableSection(2, 1001, true, 0) |
            BuildVariableSection(3, 1002, false, 0) | BuildVariableSection(4, 1001, false, 2);
  write("vars.sd");
  failed |= BuildVariableSetSection(4, 3, 2) | BuildVariableSetSection(7, 1, 1);
  write("set.sd");
  WireEngine();
  if (CreateStandingNodes() != 0) return Fail("out of memory");
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/seed", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  // A missing record skips the allocation and leaves px null, so the single check below covers
  // both failures.
  uint32_t* px = r ? AllocPixelBuffer(nullptr, 4, 3, nullptr) : nullptr;
  if (!px) return Fail("out of memory");
  // Twelve greys for the 4 x 3 picture, from 0xFF000000 to 0xFFBBBBBB. The largest product is
  // 0xBBBBBB, so the top byte stays 0xFF.
  for (int k = 0; k < 12; ++k) px[k] = 0xFF000000u | (uint32_t)k * 0x111111u;
  InstallImageBuffer(r, px, 4, 3);
  failed |= BuildLayerSection(3, r);
  write("layer.sd");
  // After a failed write the slots are not filled, since write would skip their file anyway.
  if (failedPath.empty()) {
    failed |= BuildVariableSection(1, 1000, true, 0) | WriteBlocksToSlot(0);
    failed |= BuildVariableSection(2, 1001, true, 0) | WriteBlocksToSlot(3);
    failed |= PackMemorySlotsToBlock();
    write("slots.sd");
  }
  // Failed writes and refused sections also pass through here, which is why the outcome is judged
  // only after the release.
  FreeDataBlocks(-1);
  FreeMemorySaveSlots();
  DestroyObjectTrees();
  FreeVariableTable();
  if (!failedPath.empty()) return Fail(failedPath + ": the seeds stop here");
  return failed ? Fail("the engine's writer refused a seed section") : kToolOk;
}

int main(int argc, char** argv) {
  PrepareToolProcess();
  // Both handlers and the one-entry error table are in place before a command runs, so what the
  // engine reports through them reaches stderr.
  g_CoreHost.errorDialog = PrintReport;
  g_CoreHost.messageBox = PrintBox;
  SetCompiledErrorTable(1, kWriteFailureCode, kWriteFailureText);
  BindDirectCompression();
  if (AsksForHelp(argc, argv)) {
    fputs(kUsage, stdout);
    return kToolOk;
  }
  if (argc == 3 && strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  if (argc == 3 && strcmp(argv[1], "seeds") == 0) return Seeds(argv[2]);
  // argv[1] is read only when it exists. Wrong usage prints to stderr with its own status, while
  // requested help goes to stdout and counts as success.
  ToolMessage("sdtool", kToolUsage, argc < 2 ? "a command is needed" : "unknown command or wrong arguments: " + std::string(argv[1]));
  fputs(kUsage, stderr);
  return kToolUsage;
}
