// The file and file-information commands (see file_command.h). Path
// arguments are copied into buffers with room for what the command appends
// (a folder separator, an image extension), so no argument text is ever
// written past its end.
#include "image/file_command.h"

#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/sjis.h"
#include "files/file_locator.h"
#include "core/file_system.h"
#include "files/program_start.h"
#include "files/save_file_io.h"
#include "image/image_file_out.h"
#include "image/image_save.h"
#include "scene/layer_image.h"
#include "image/layer_paths.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/file_commands.h"
#include "vm/table_files.h"
#include "vm/variables.h"

namespace {

// Values are the script's argument ids. kFormatBmp is the first of kSaveFormatCount consecutive
// ids, in the order of the rows of kSaveFormats.
enum FileArg : int {
  kPathA = 0, kPathB = 1, kFolder = 2, kMakeFolders = 3, kCopy = 4, kDelete = 5, kStart = 6, kStartWait = 7,
  kParameters = 8, kQuality = 9, kLayerName = 10, kLayerNumber = 11, kFormatBmp = 12, kMemoryGroup = 16,
  kLowerA = 17,
};
// Ids 0 to 3 double as the name's kind and as the index into kModes, so their order must match
// that table.
enum InfoArg : int { kNameFolder = 0, kNameFile = 1, kNameImage = 2, kNameSound = 3, kAskExists = 4,
                     kAskSize = 5, kAskProgram = 6, kInfoOut = 7 };

constexpr size_t kPathBufferSize = kImageFilePathMax + 1;

// Shared by the steps of one CmdFile call: a step that lowers g_pathA or appends to it changes
// what the later steps see.
char g_pathA[kPathBufferSize];
char g_pathB[kPathBufferSize];
char g_folder[kPathBufferSize];
char g_infoName[kPathBufferSize];

// Argument id's text as a path: '/' turned into '\' (the text is at most an
// argument buffer long, so the buffer keeps 8 spare bytes).
void TakePath(char* out, int id) {
  CopySjis(out, kPathBufferSize - 8, ArgPresent(id) ? ArgText(id) : "");
  SlashesToBackslashes(out);
}

// True when the text's last character is a single-byte '\'.
bool EndsWithSeparator(const char* s) {
  size_t n = strlen(s);
  bool last = false;
  for (size_t i = 0; i < n;) {
    // Steps by whole characters, because the second byte of a double-byte character can equal '\'.
    // Empty text gives false.
    size_t step = SjisStep((const unsigned char*)s, i, n);
    last = step == 1 && s[i] == '\\';
    i += step;
  }
  return last;
}

// Path A keeps its case here; the steps that need it in lower case convert it themselves. An
// absent folder argument leaves g_folder as a lone "\".
void PrepareFileArgs() {
  TakePath(g_pathA, kPathA);
  TakePath(g_pathB, kPathB);
  ToLowerSjis(g_pathB);
  TakePath(g_folder, kFolder);
  ToLowerSjis(g_folder);
  if (!EndsWithSeparator(g_folder)) strcat(g_folder, "\\");
}

// Id 16: path A kept in memory group n (1..4) as its newest entry.
int KeepInMemoryGroup() {
  int64_t n = ArgValue(kMemoryGroup);
  if (n < 1 || n > kMemoryGroupCount) {
    ReportScriptErrorF(101000, 1, CommandName(kFileCommandSlot), ArgumentName(kFileCommandSlot, kMemoryGroup),
                       (long long)n, 1, kMemoryGroupCount);
    return -1;
  }
  ToLowerSjis(g_pathA);
  // Scripts count groups from 1, the array from 0: n = 1 is g_MemoryGroups[0]. The current count
  // is the index of the new entry.
  int group = (int)n - 1;
  int count = g_MemoryGroups[group].count;
  KeepFileInMemoryGroup(group, count, g_pathA, kResolveImage, count >= kMemoryGroupKeepMax);
  return 0;
}

// Id 10: the layer of ids 10 and 11 saved to path A in the chosen format.
int SaveLayer(int format, int32_t quality) {
  ToLowerSjis(g_pathA);
  char name[kObjectPathMax + 32];
  if (ArgPresent(kLayerNumber))
    ComposeNumberedName(name, sizeof name, ArgText(kLayerName), ArgValue(kLayerNumber));
  else
    CopySjis(name, sizeof name, ArgText(kLayerName));
  char path[kObjectPathMax + 1];
  // Only -1 ends the command without the report below; other negative results go on as a missing
  // layer, reported under the name as composed instead of the path.
  int mode = ResolveObjectPath(path, name, g_LayerBasePath, 0);
  if (mode == -1) return -1;
  // A path too long to name any layer names a missing one.
  const LayerImage* r = mode < 0 ? nullptr : LayerOf(FindObjectByPath(g_LayerTree, path, 0));
  if (!r) {
    ReportScriptErrorF(101250, 1, CommandName(kFileCommandSlot), mode < 0 ? name : path);
    return -1;
  }
  const SaveFormatRow& f = kSaveFormats[format];
  // Uses the spare bytes left by TakePath. With the extension ".png", "a.bmp" becomes "a.bmp.png".
  // The longer name stays in g_pathA, so a copy or delete in the same call acts on the saved file.
  if (!EndsWithNoCase(g_pathA, f.extension)) strcat(g_pathA, f.extension);
  return f.writer(r, g_pathA, quality) == 0 ? 0 : -1;
}

// The answer element of the information command.
struct InfoOutput {
  // Null when no output argument was given or its variable is unknown; answers are then dropped.
  const VariableRecord* variable;
  uint32_t number;
  int64_t element;
  // Numbers go into integer and float elements; a string element is
  // refused (101140, by the setter).
  void Number(int64_t v) const {
    if (variable) SetNumberElement(number, element, v);
  }
  void Text(const char* t) const {
    if (!variable) return;
    if (variable->type == kVarString) SetStringElement(number, element, t);
    else SetNumberElement(number, element, 0);
  }
};

int ResourceExists(int kind) {
  if (kind == kNameFolder) return IsDirectoryPath(g_infoName);
  // Entry 0 only fills the folder's place, since folders have returned above. The caller must not
  // pass a kind of -1.
  static const int kModes[] = {0, kResolveAsGiven, kResolveImage, kResolveSound};
  char work[kPathBufferSize];
  memcpy(work, g_infoName, sizeof work);
  LocatedFile located;
  memset(&located, 0, sizeof located);
  char found[kLocatorPathMax + 1];
  return ResolveResourceFile(&located, found, work, kModes[kind]) == 0 ? 1 : 0;
}

}  // namespace

// Folds only A to Z and compares byte by byte. A suffix longer than the text fails, an empty one
// matches.
bool EndsWithNoCase(const char* text, const char* suffix) {
  size_t n = strlen(text), k = strlen(suffix);
  if (k > n) return false;
  for (size_t i = 0; i < k; ++i) {
    char a = text[n - k + i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int CreateDirectoryTree(const char* path) {
  size_t n = strlen(path);
  if (n >= kFolderTreeCopySize) return -1;
  char copy[kFolderTreeCopySize];
  for (size_t i = 0; i < n;) {
    size_t step = SjisStep((const unsigned char*)path, i, n);
    // The i > 0 test skips a leading '\', which has no name before it. "c:\a\b\" makes "c:",
    // "c:\a" and "c:\a\b"; without the final '\' the last would be left out, which is why
    // PrepareFileArgs appends one.
    if (step == 1 && path[i] == '\\' && i > 0) {
      memcpy(copy, path, i);
      copy[i] = 0;
      MakeFolder(copy);
    }
    i += step;
  }
  return 0;
}

int IsDirectoryPath(const char* path) {
  int64_t size;
  return FindDiskEntry(path, &size) == kDiskFolder ? 1 : 0;
}

// Several requests may come in one call and run in this fixed order. A failed keep or save ends
// the command before the later steps; results of folder creation, copy and delete are not looked
// at.
int CmdFile() {
  if (FetchCommandArgs(kFileCommandSlot) != 0) return -1;
  PrepareFileArgs();
  int format = kSavePng;
  // PNG unless an id is 1; when several are, the highest wins.
  for (int k = 0; k < kSaveFormatCount; ++k)
    if (ArgPresent(kFormatBmp + k) && ArgValue(kFormatBmp + k) == 1) format = k;
  int32_t quality = SaveQuality(format, ArgPresent(kQuality), ArgPresent(kQuality) ? ArgValue(kQuality) : 0);

  if (ArgPresent(kMemoryGroup) && KeepInMemoryGroup() != 0) return -1;
  // Matters for the start requests, as the other uses of path A lower it anyway.
  if (ArgPresent(kLowerA)) ToLowerSjis(g_pathA);
  if (ArgPresent(kLayerName) && SaveLayer(format, quality) != 0) return -1;
  if (ArgPresent(kMakeFolders)) CreateDirectoryTree(g_folder);
  if (ArgPresent(kCopy)) {
    ToLowerSjis(g_pathA);
    CopyDiskFile(g_pathA, g_pathB);
  }
  // Runs after the copy, so both requests together move path A to path B.
  if (ArgPresent(kDelete)) {
    ToLowerSjis(g_pathA);
    if (ArgPresent(kPathA)) RemoveFileQuietly(g_pathA);
    if (ArgPresent(kFolder)) RemoveDiskFolder(g_folder);
  }
  const char* parameters = ArgPresent(kParameters) ? ArgText(kParameters) : nullptr;
  // Returns at once, so a start-and-wait request in the same call is ignored.
  if (ArgPresent(kStart) && g_pathA[0]) {
    StartShellProgram(g_pathA, parameters, false);
    return 0;
  }
  if (ArgPresent(kStartWait) && g_pathA[0]) StartShellProgram(g_pathA, parameters, true);
  return 0;
}

int CmdFileInfo() {
  if (FetchCommandArgs(kFileInfoSlot) != 0) return -1;
  int kind = -1;
  // The highest name id present wins: with 0 and 3 given, kind is 3. With none it stays -1 and the
  // name is empty.
  for (int k = kNameFolder; k <= kNameSound; ++k)
    if (ArgPresent(k)) kind = k;
  g_infoName[0] = 0;
  if (kind >= 0) {
    TakePath(g_infoName, kind);
    ToLowerSjis(g_infoName);
  }
  InfoOutput out{nullptr, 0, 0};
  if (ArgPresent(kInfoOut)) {
    out.number = Arg(kInfoOut).refVariable;
    out.element = Arg(kInfoOut).refElement;
    out.variable = FindVariable(out.number);
  }
  // One question is answered per call: existence goes before size, and size before program.
  if (ArgPresent(kAskExists)) {
    out.Number(kind >= 0 ? ResourceExists(kind) : 0);
    return 0;
  }
  if (ArgPresent(kAskSize)) {
    int64_t size = 0;
    // Only a name given as a file is measured; folders, missing files and other kinds answer 0.
    if (kind != kNameFile || FindDiskEntry(g_infoName, &size) != kDiskFile) size = 0;
    out.Number(size);
    return 0;
  }
  if (ArgPresent(kAskProgram)) {
    char program[264] = "";
    if (kind != kNameFolder) FindAssociatedProgram(g_infoName, program, sizeof program);
    out.Text(program);
  }
  return 0;
}
