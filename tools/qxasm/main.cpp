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
#include <fstream>
#include <sstream>
#include "files/pack_writer.h"
#include "tools/common/direct_compression.h"
#include "tools/qxasm/asm.h"
#include "vm/table_files.h"

namespace fs = std::filesystem;

static int Fail(const std::string& message) {
  fprintf(stderr, "qxasm: %s\n", message.c_str());
  return 1;
}

int main(int argc, char** argv) {
  std::string in, folder, pack;
  bool zlib = false, dump = false, check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) folder = argv[++i];
    else if (a == "--pack" && i + 1 < argc) pack = argv[++i];
    else if (a == "--zlib") zlib = true;
    else if (a == "--dump") dump = true;
    else if (a == "--check") check = true;
    else if (in.empty() && a[0] != '-') in = a;
    else return Fail("unknown option " + a);
  }
  if (in.empty()) return Fail("usage: qxasm IN.qxa [-o FOLDER] [--pack OUT.qpf [--zlib]] [--dump] [--check]");
  std::ifstream file(in, std::ios::binary);
  if (!file) return Fail("cannot read " + in);
  std::stringstream text;
  text << file.rdbuf();
  KzbinProgram program;
  std::string error;
  if (!AssembleText(text.str(), &program, &error)) return Fail(in + ": " + error);
  KzbinFiles files = WriteKzbin(program);
  if (dump) fputs(DumpProgram(program).c_str(), stdout);
  if (check) {
    if (LoadKzbinTables(files) != 0) return Fail("the engine's loaders refused the files");
    std::string loaded = DumpLoadedKzbin(), meant = DumpProgram(program);
    FreeCompiledTables();
    if (loaded != meant) {
      fprintf(stderr, "qxasm: loaded tables differ\n--- meant\n%s--- loaded\n%s", meant.c_str(), loaded.c_str());
      return 1;
    }
  }
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(folder) / "kzbin", ec);
    for (const auto& f : files) {
      std::string name = f.first;
      for (char& c : name)
        if (c == '\\') c = '/';
      if (!WriteHostFile((fs::path(folder) / name).string(), f.second)) return Fail("cannot write " + name);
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
    if (!BuildPackImage(entries, PackWriterOptions(), &image, &error)) return Fail(error);
    if (!WriteHostFile(pack, image)) return Fail("cannot write " + pack);
  }
  return 0;
}
