/*
 * Runs an external compiler as a child process and takes its output through two named
 * shared-memory blocks. The control block is created and filled before the child starts; once the
 * child has announced its file count and size there, the second block is created and acknowledged.
 * After the process has ended, the files are copied to the heap for InstallMemoryList, and the
 * result and folder are read before the control block is unmapped. RunShellAndWait stands apart
 * from this exchange.
 */
#include "app/compiler_link_win.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>
#include "app/engine_main_win.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "files/compiler_link.h"

// Relative to the current directory, which a successful run changes to the compiler's folder; a
// later check then looks below that folder.
static const char kCompilerPath[] = "system\\ZEVad\\ZEVad.exe";

bool CheckCompilerPresent() {
  DWORD attributes = GetFileAttributesA(kCompilerPath);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static void ShowLinkFailure() { ShowMessageF(nullptr, "QUELIXコンパイラとデータ通信が出来ませんでした。"); }

// The handle itself says whether the process ended: an exit code of 259
// (STILL_ACTIVE) is a code like any other.
static bool ProcessEnded(HANDLE process) { return WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

int RunExternalCompiler() {
  if (!CheckCompilerPresent()) return 1;
  // INVALID_HANDLE_VALUE backs the block with the paging file instead of a disk file. The other
  // process opens it by name, so CreateProcessA below need not pass on handles.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kCompilerBlockSize,
                                      kCompilerBlockName);
  volatile uint8_t* block =
      mapping ? (volatile uint8_t*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kCompilerBlockSize) : nullptr;
  if (!block) {
    if (mapping) CloseHandle(mapping);
    ShowLinkFailure();
    return -1;
  }
  // If a block of this name already exists, it is opened with its old contents; clearing it keeps
  // an old status of 1 from ending the wait below at once.
  for (uint32_t i = 0; i < kCompilerBlockSize; ++i) block[i] = 0;
  SetLinkWord(block, kLinkVersion, kCompilerLinkVersion);
  SetLinkFolder(block, g_ProgramFolder);

  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  startup.dwFlags |= STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  char commandLine[64] = "system\\ZEVad\\ZEVad.exe kz";
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    UnmapViewOfFile((const void*)block);
    CloseHandle(mapping);
    ShowMessageF(nullptr, "QUELIXコンパイラを起動できませんでした。");
    return 1;
  }
  Sleep(10);
  // The engine's own tables are built while the compiler works.
  InitEngineGlobals();

  // Usable only once the process has started, as it closes the process handles too. Both arguments
  // may be null while the files block does not exist.
  auto closeAll = [&](HANDLE files, const volatile uint8_t* filesView) {
    if (filesView) UnmapViewOfFile((const void*)filesView);
    if (files) CloseHandle(files);
    UnmapViewOfFile((const void*)block);
    CloseHandle(mapping);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  };
  while (LinkWord(block, kLinkStatus) != 1) {
    // Without this test, a compiler that ends before setting its status would leave the loop
    // waiting forever.
    if (ProcessEnded(process.hProcess)) {
      closeAll(nullptr, nullptr);
      return 1;
    }
    Sleep(10);
  }
  uint32_t count = LinkWord(block, kLinkFileCount);
  uint32_t size = AnnouncedFilesSize(block);
  // A damaged size word must not make the engine commit and clear
  // gigabytes (twice: the block and its copy).
  HANDLE files = size <= kLinkMaximumFilesSize ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                                    size, kCompilerFilesBlockName)
                                               : nullptr;
  // A size of zero ends in the failure branch as well, because a mapping backed by the paging file
  // cannot be empty.
  volatile uint8_t* filesView =
      files ? (volatile uint8_t*)MapViewOfFile(files, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
  if (!filesView) {
    // The compiler waits for the acknowledge that now never comes.
    TerminateProcess(process.hProcess, 1);
    closeAll(files, nullptr);
    ShowLinkFailure();
    return -1;
  }
  for (uint32_t i = 0; i < size; ++i) filesView[i] = 0;
  // The acknowledge must follow the clearing, or the loop above could erase files already written.
  // From here on, the end of the process is the sign that the block is complete.
  SetLinkWord(block, kLinkAcknowledge, 1);
  while (!ProcessEnded(process.hProcess)) Sleep(10);
  if (count > 0 && size > 0) {
    // The list needs memory that outlives the shared view, which closeAll unmaps. The copy is not
    // freed here once it has been handed over.
    uint8_t* copy = (uint8_t*)std::malloc(size);
    if (copy) {
      std::memcpy(copy, (const void*)filesView, size);
      InstallMemoryList(copy, size, count);
    }
  }
  // Both values lie in the control block, so they are taken out before closeAll unmaps it.
  uint8_t result = block[kLinkResult];
  std::string folder = LinkFolder(block);
  closeAll(files, filesView);
  if (result != 1) return 1;
  SetCurrentDirectoryA(folder.c_str());
  CopySjis(g_WorkingFolder, sizeof g_WorkingFolder, folder.c_str());
  return 0;
}

int RunShellAndWait(const char* program, const char* parameters, bool wait) {
  if (!program || !program[0]) return -1;
  SHELLEXECUTEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = g_EngineWindows[0] ? g_EngineWindows[0]->hwnd : nullptr;
  info.lpFile = program;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExA(&info)) {
    // SEE_MASK_NOCLOSEPROCESS asks for the process handle, which is then ours to close. It can be
    // null even on success, for example when a running program takes over the request, and then
    // there is nothing to wait for.
    if ((INT_PTR)info.hInstApp > 32 && wait && info.hProcess) WaitForSingleObject(info.hProcess, INFINITE);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
  return -1;
}
