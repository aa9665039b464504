// qxpack: writes pack archives and appended programs for the sample game
// and the tests, with the engine's own format code.
//
//   qxpack build OUT.qpf [--zlib] [--no-repair] [--version N] [--magic HEX]
//                (--dir FOLDER | --list FILE)
//       --dir: every file below FOLDER, named by its relative path with '\'
//       separators, lower-cased (as the engine asks for names).
//       --list: lines "HOSTPATH<TAB>NAME[<TAB>stored|zlib[<TAB>TYPE]]".
//       Types come from the name's extension unless given.
//   qxpack list PACK
//   qxpack damage PACK NAME BLOCK[,BLOCK...]   flips a byte in each block
//   qxpack append PROGRAM PACK OUT [--screensaver WORD]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "files/file_locator.h"
#include "files/pack_writer.h"
#include "tools/common/direct_compression.h"

namespace fs = std::filesystem;

static int Fail(const std::string& message) {
  fprintf(stderr, "qxpack: %s\n", message.c_str());
  return 1;
}

static std::string EngineName(const std::string& relative) {
  std::string s = relative;
  for (char& c : s)
    if (c == '/') c = '\\';
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back('\0');
  ToLowerSjis(buf.data());
  return std::string(buf.data());
}

static int Build(int argc, char** argv) {
  if (argc < 3) return Fail("build needs an output file");
  std::string out = argv[2];
  PackWriterOptions options;
  uint8_t method = 0;
  bool repair = true;
  std::string dir, list;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zlib") method = 1;
    else if (a == "--no-repair") repair = false;
    else if (a == "--version" && i + 1 < argc) options.version = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
    else if (a == "--magic" && i + 1 < argc) options.magic = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 16));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--list" && i + 1 < argc) list = argv[++i];
    else return Fail("unknown option " + a);
  }
  std::vector<PackWriterEntry> entries;
  if (!dir.empty()) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) files.push_back(it->path());
    if (ec) return Fail("cannot list " + dir);
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      PackWriterEntry e;
      e.name = EngineName(fs::relative(p, dir).generic_string());
      if (!ReadHostFile(p.string(), &e.data)) return Fail("cannot read " + p.string());
      e.method = method;
      e.repair = repair;
      e.type = FileTypeFromExtension(e.name.c_str());
      entries.push_back(std::move(e));
    }
  } else if (!list.empty()) {
    std::ifstream in(list);
    if (!in) return Fail("cannot read " + list);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string part;
      while (std::getline(ss, part, '\t')) f.push_back(part);
      if (f.size() < 2) return Fail("bad list line: " + line);
      PackWriterEntry e;
      e.name = f[1];
      if (!ReadHostFile(f[0], &e.data)) return Fail("cannot read " + f[0]);
      e.method = method;
      if (f.size() > 2) {
        if (f[2] == "zlib") e.method = 1;
        else if (f[2] == "stored") e.method = 0;
        else return Fail("bad method in list line: " + line);
      }
      e.type = f.size() > 3 ? static_cast<uint8_t>(atoi(f[3].c_str())) : FileTypeFromExtension(e.name.c_str());
      e.repair = repair;
      entries.push_back(std::move(e));
    }
  } else {
    return Fail("build needs --dir or --list");
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!BuildPackImage(entries, options, &image, &error)) return Fail(error);
  if (!WriteHostFile(out, image)) return Fail("cannot write " + out);
  printf("%s: %zu entries, %zu bytes\n", out.c_str(), entries.size(), image.size());
  return 0;
}

static int List(int argc, char** argv) {
  if (argc < 3) return Fail("list needs a pack");
  std::vector<uint8_t> image;
  if (!ReadHostFile(argv[2], &image)) return Fail(std::string("cannot read ") + argv[2]);
  std::vector<PackImageEntry> entries;
  std::string error;
  if (!ParsePackImage(image, &entries, &error)) return Fail(error);
  for (const auto& e : entries)
    printf("%s\ttype %u\t%s\t%u -> %u\tat %lld\n", e.name.c_str(), e.type, e.method ? "zlib" : "stored",
           e.storedSize, e.unpackedSize, static_cast<long long>(e.dataOffset));
  return 0;
}

static int Damage(int argc, char** argv) {
  if (argc < 5) return Fail("damage needs a pack, a name and blocks");
  std::vector<uint8_t> image;
  if (!ReadHostFile(argv[2], &image)) return Fail(std::string("cannot read ") + argv[2]);
  std::vector<uint32_t> blocks;
  std::stringstream ss(argv[4]);
  std::string b;
  while (std::getline(ss, b, ',')) blocks.push_back(static_cast<uint32_t>(strtoul(b.c_str(), nullptr, 10)));
  std::string error;
  if (!DamagePackEntryBlocks(&image, argv[3], blocks, &error)) return Fail(error);
  if (!WriteHostFile(argv[2], image)) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}

static int Append(int argc, char** argv) {
  if (argc < 5) return Fail("append needs a program, a pack and an output");
  uint32_t screenSaver = 0;
  for (int i = 5; i < argc; ++i)
    if (std::string(argv[i]) == "--screensaver" && i + 1 < argc)
      screenSaver = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
  std::vector<uint8_t> program, pack, out;
  if (!ReadHostFile(argv[2], &program)) return Fail(std::string("cannot read ") + argv[2]);
  if (!ReadHostFile(argv[3], &pack)) return Fail(std::string("cannot read ") + argv[3]);
  std::string error;
  if (!BuildAppendedProgram(program, pack, screenSaver, &out, &error)) return Fail(error);
  if (!WriteHostFile(argv[4], out)) return Fail(std::string("cannot write ") + argv[4]);
  return 0;
}

int main(int argc, char** argv) {
  BindDirectCompression();
  if (argc < 2) return Fail("usage: qxpack build|list|damage|append ...");
  std::string cmd = argv[1];
  if (cmd == "build") return Build(argc, argv);
  if (cmd == "list") return List(argc, argv);
  if (cmd == "damage") return Damage(argc, argv);
  if (cmd == "append") return Append(argc, argv);
  return Fail("unknown command " + cmd);
}
