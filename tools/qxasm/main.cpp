// qxasm: assembles the fixture text form (README.md) into a kzbin folder or
// straight into a pack.
//
//   qxasm IN.qxa [-o FOLDER] [--pack OUT.qpf [--zlib]] [--dump] [--check]
//     -o      writes FOLDER/kzbin/*.qbn
//     --pack  writes a pack holding the kzbin files
//     --dump  prints the canonical dump of the assembled program
//     --check reads the files back through the engine's loaders and
//             compares their dump with the program's (exit 1 on a difference)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine_wiring.h"
#include "files/pack_writer.h"
#include "tools/common/direct_compression.h"
#include "tools/common/tool_files.h"
#include "tools/qxasm/asm.h"
#include "vm/table_files.h"

namespace fs = std::filesystem;

static const char kUsage[] =
    "usage: qxasm IN.qxa [-o FOLDER] [--pack OUT.qpf [--zlib]] [--dump] [--check]\n"
    "       qxasm --help\n";

static int Fail(const std::string& message) { return ToolMessage("qxasm", kToolFailed, message); }
static int Usage(const std::string& message) {
  ToolMessage("qxasm", kToolUsage, message);
  std::fputs(kUsage, stderr);
  return kToolUsage;
}

int main(int argc, char** argv) {
  PrepareToolProcess();
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kToolOk;
  }
  std::string in, folder, pack;
  bool zlib = false, dump = false, check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-o" || a == "--pack") && i + 1 >= argc) return Usage(a + " needs a value");
    if (a == "-o") folder = argv[++i];
    else if (a == "--pack") pack = argv[++i];
    else if (a == "--zlib") zlib = true;
    else if (a == "--dump") dump = true;
    else if (a == "--check") check = true;
    else if (in.empty() && !a.empty() && a[0] != '-') in = a;
    else return Usage(in.empty() || a[0] == '-' ? "unknown option " + a : "one source only, not also " + a);
  }
  if (in.empty()) return Usage("a source file is needed");
  std::vector<uint8_t> source;
  std::string reason;
  if (!ReadToolInput(in, &source, &reason)) return Fail(in + ": " + reason);
  if (source.empty()) return Fail(in + ": is empty; a program needs at least one script");
  KzbinProgram program;
  std::string error;
  if (!AssembleText(std::string(source.begin(), source.end()), &program, &error)) return Fail(in + ": " + error);
  if (program.scripts.empty()) return Fail(in + ": holds no script; a program needs at least one");
  KzbinFiles files = WriteKzbin(program);
  if (dump) fputs(DumpProgram(program).c_str(), stdout);
  if (check) {
    WireEngine();  // the check reads the files back as the program would
    if (LoadKzbinTables(files) != 0) return Fail(in + ": the engine's loaders refused the files");
    std::string loaded = DumpLoadedKzbin(), meant = DumpProgram(program);
    FreeCompiledTables();
    if (loaded != meant) {
      fprintf(stderr, "qxasm: %s: loaded tables differ\n--- meant\n%s--- loaded\n%s", in.c_str(), meant.c_str(),
              loaded.c_str());
      return kToolFailed;
    }
  }
  if (!folder.empty()) {
    fs::path kzbin = fs::path(folder) / "kzbin";
    std::error_code ec;
    fs::create_directories(kzbin, ec);
    if (ec || !fs::is_directory(kzbin, ec)) return Fail(kzbin.string() + ": cannot create the folder: " + ec.message());
    // The files are one program: every new file is written whole beside its
    // old one first, and only when all are written do they replace the old
    // ones, so that a failed write leaves the old set as it was.
    std::vector<std::string> paths;
    for (const auto& f : files) {
      std::string name = f.first;
      for (char& c : name)
        if (c == '\\') c = '/';
      std::string path = (fs::path(folder) / name).string();
      if (!WriteToolOutput(path + ".qxnew", f.second, &reason)) {
        for (const std::string& written : paths) fs::remove(written + ".qxnew", ec);
        return Fail(path + ": cannot be written: " + reason);
      }
      paths.push_back(path);
    }
    for (const std::string& path : paths) {
      fs::rename(path + ".qxnew", path, ec);
      if (ec) return Fail(path + ": cannot be written: " + ec.message());
    }
  }
  if (!pack.empty()) {
    BindDirectCompression();
    std::vector<PackWriterEntry> entries;
    for (const auto& f : files) {
      PackWriterEntry e;
      e.name = f.first;
      e.data = f.second;
      e.method = zlib ? 1 : 0;
      entries.push_back(std::move(e));
    }
    std::vector<uint8_t> image;
    if (!BuildPackImage(entries, PackWriterOptions(), &image, &error)) return Fail(pack + ": " + error);
    if (!WriteToolOutput(pack, image, &reason)) return Fail(pack + ": cannot be written: " + reason);
  }
  return kToolOk;
}
