// ZEVad.exe: our stand-in of the external script compiler. The engine
// starts it as "system\ZEVad\ZEVad.exe kz" in developer mode and waits on
// the shared-memory handshake (files/compiler_link.h):
//   1. the engine's block gives the version 555 and the game folder;
//   2. the sources, every *.qxa file of the game folder in name order, are
//      assembled as one text (the fixture assembler's form, tools/qxasm);
//      a folder without sources hands over its compiled kzbin folder as it
//      stands (none at all: no files, and success);
//   3. the file count, the records' size, the result (1 success, 0 a
//      failure the compiler shows itself) and the working folder go into
//      the block, then status 1;
//   4. once the engine acknowledges, the records go into the second block
//      and the compiler ends.
// Under KZ_TEST_LOG the error box is recorded instead of shown, and the
// switch KZ_TEST_ZEVAD makes it misbehave as a broken compiler would, for
// the engine's side of the link to be tested: "exit259" ends at once with
// exit code 259 (the value of STILL_ACTIVE), "crash" dies of an access
// violation, "hang" never reports, "late259" hands the files over and then
// ends with code 259, "size=N" announces N bytes for the second block.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/test_log.h"
#include "files/compiler_link.h"
#include "tools/qxasm/asm.h"
#include "vm/kzbin_writer.h"

namespace {

constexpr DWORD kAcknowledgeTimeoutMs = 60000;
const char kCaption[] = "ZEVad";

void ShowError(const std::string& text) {
  if (TestLogActive())
    TestLogAppend("msgbox", kCaption, text.c_str(), 0, false);
  else
    MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Names of the files matching pattern in folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

// The compiled files of the game in folder (ending in '\'), or false with
// the message the author sees.
bool Compile(const std::string& folder, CompiledFiles* files, std::string* message) {
  std::vector<std::string> sources = FilesIn(folder, "*.qxa");
  if (sources.empty()) {
    // Nothing to compile is no failure: the engine then looks for the
    // compiled files elsewhere and reports what it does not find.
    std::vector<std::string> compiled = FilesIn(folder + "kzbin\\", "*.qbn");
    for (const std::string& name : compiled) {
      std::vector<uint8_t> data;
      if (!ReadWholeFile(folder + "kzbin\\" + name, &data)) {
        *message = "Cannot read kzbin\\" + name;
        return false;
      }
      files->push_back({"kzbin\\" + name, std::move(data)});
    }
    return true;
  }
  std::string text;
  for (const std::string& name : sources) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(folder + name, &bytes)) {
      *message = "Cannot read " + name;
      return false;
    }
    text.append(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  KzbinProgram program;
  std::string error;
  if (!AssembleText(text, &program, &error)) {
    *message = (sources.size() == 1 ? sources[0] : std::string("the sources")) + ": " + error;
    return false;
  }
  for (auto& file : WriteKzbin(program)) files->push_back(std::move(file));
  return true;
}

// The misbehaviour KZ_TEST_ZEVAD asks for (empty: none).
std::string TestMode() {
  char value[64] = {};
  if (!TestLogActive() || !GetEnvironmentVariableA("KZ_TEST_ZEVAD", value, sizeof value)) return "";
  return value;
}

// Before any report: the modes that end or stop the compiler there.
void MisbehaveEarly(const std::string& mode) {
  if (mode == "exit259") ExitProcess(STILL_ACTIVE);
  if (mode == "hang")
    for (;;) Sleep(1000);
  if (mode == "crash") {
    // No error box of the system's own: the engine sees the process die.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    *(volatile int*)nullptr = 0;
  }
}

bool WaitForAcknowledge(volatile uint8_t* block) {
  for (DWORD waited = 0; waited < kAcknowledgeTimeoutMs; waited += 10) {
    if (LinkWord(block, kLinkAcknowledge) == 1) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kCompilerBlockName);
  volatile uint8_t* block =
      mapping ? (volatile uint8_t*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kCompilerBlockSize) : nullptr;
  if (!block) {
    ShowError("ZEVad is started by the engine in developer mode only.");
    return 1;
  }
  int exitCode = 1;
  const std::string mode = TestMode();
  MisbehaveEarly(mode);
  if (LinkWord(block, kLinkVersion) != kCompilerLinkVersion) {
    ShowError("The engine speaks another link version.");
  } else {
    std::string folder = LinkFolder(block);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    CompiledFiles files;
    std::string message;
    bool ok = Compile(folder, &files, &message);
    uint64_t size = ok ? CompiledRecordsSize(files) : 0;
    if (ok && size == 0 && !files.empty()) {
      ok = false;
      message = "The compiled files exceed 4 GB.";
    }
    if (!ok) {
      ShowError(message);
      files.clear();
      size = 0;
    }
    SetLinkWord(block, kLinkFileCount, (uint32_t)files.size());
    SetLinkWord(block, kLinkFilesSize, (uint32_t)size);
    if (mode.compare(0, 5, "size=") == 0)
      SetLinkWord(block, kLinkFilesSize, (uint32_t)std::strtoull(mode.c_str() + 5, nullptr, 0));
    block[kLinkResult] = ok ? 1 : 0;
    SetLinkFolder(block, folder);
    SetLinkWord(block, kLinkStatus, 1);
    if (WaitForAcknowledge(block)) {
      exitCode = 0;
      if (ok) {
        HANDLE second = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kCompilerFilesBlockName);
        uint8_t* view = second ? (uint8_t*)MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, (SIZE_T)size) : nullptr;
        // The engine reads the result once this process has ended.
        if (!view || !WriteCompiledRecords(files, view, size)) {
          block[kLinkResult] = 0;
          exitCode = 1;
        }
        if (view) UnmapViewOfFile(view);
        if (second) CloseHandle(second);
      }
    }
  }
  UnmapViewOfFile((const void*)block);
  CloseHandle(mapping);
  if (mode == "late259") exitCode = STILL_ACTIVE;
  return exitCode;
}
