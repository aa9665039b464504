// qxpack: writes pack archives and appended programs for the sample game
// and the tests, with the engine's own format code (usage: README.md).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "files/file_locator.h"
#include "files/pack_writer.h"
#include "tools/common/direct_compression.h"
#include "tools/common/tool_files.h"
#include "core/byte_order.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: qxpack build OUT.qpf [--zlib] [--no-repair] [--version N] [--magic HEX] (--dir FOLDER | --list FILE)\n"
    "       qxpack list PACK\n"
    "       qxpack damage PACK NAME BLOCK[,BLOCK...]\n"
    "       qxpack append PROGRAM PACK OUT [--screensaver WORD | --preview BMP]\n"
    "       qxpack --help\n";

int Fail(const std::string& message) { return ToolMessage("qxpack", kToolFailed, message); }
int FileFail(const std::string& path, const std::string& reason) { return Fail(path + ": " + reason); }
int Usage(const std::string& message) {
  ToolMessage("qxpack", kToolUsage, message);
  std::fputs(kUsage, stderr);
  return kToolUsage;
}

// A whole decimal or hexadecimal word, nothing after it.
bool ParseWord(const char* text, int base, uint32_t* out) {
  // strtoull accepts a sign and negates a minus value modulo 2^64, so signs are refused before it
  // runs.
  if (!*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would make a
  // good number fail.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, base);
  // The value must fit 32 bits: in base 16 "ffffffff" passes and "100000000" is refused. On
  // failure the caller's default stays untouched.
  if (*end || errno || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Turns a relative host path into the form stored in the pack: "Data/BG.PNG" becomes
// "data\bg.png". Lowering goes through ToLowerSjis because the second byte of a Shift_JIS
// character can have the value of an ASCII letter. It works in place on a terminated string, hence
// the copy with a closing zero.
std::string EngineName(const std::string& relative) {
  std::string s = relative;
  for (char& c : s)
    if (c == '/') c = '\\';
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back('\0');
  ToLowerSjis(buf.data());
  return std::string(buf.data());
}

bool ReadInput(const std::string& path, std::vector<uint8_t>* out, std::string* message) {
  std::string reason;
  if (ReadToolInput(path, out, &reason)) return true;
  *message = path + ": " + reason;
  return false;
}

// Collects entries from a folder or a list file, builds the whole image in memory and writes the
// output last, so a bad input or option stops the build before the output file is touched.
int Build(int argc, char** argv) {
  if (argc < 3) return Usage("build needs an output file");
  std::string out = argv[2];
  PackWriterOptions options;
  uint8_t method = 0;
  bool repair = true;
  std::string dir, list;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--zlib") {
      // This sets the default for all entries; a method column in a list file overrides it for its
      // own line.
      method = 1;
    } else if (a == "--no-repair") {
      repair = false;
    } else if (a == "--version" || a == "--magic" || a == "--dir" || a == "--list") {
      if (!hasValue) return Usage(a + " needs a value");
      const char* v = argv[++i];
      if (a == "--version" && !ParseWord(v, 10, &options.version)) return Usage("--version takes a number, not " + std::string(v));
      if (a == "--magic" && !ParseWord(v, 16, &options.magic)) return Usage("--magic takes a hexadecimal word, not " + std::string(v));
      if (a == "--dir") dir = v;
      if (a == "--list") list = v;
    } else {
      return Usage("unknown option " + a);
    }
  }
  // Equal emptiness means neither or both were given, and both cases are refused.
  if (dir.empty() == list.empty()) return Usage("build needs one of --dir and --list");
  std::vector<PackWriterEntry> entries;
  std::string message;
  if (!dir.empty()) {
    std::error_code ec;
    fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) return FileFail(dir, "no such folder");
    if (!fs::is_directory(status)) return FileFail(dir, "is not a folder");
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) files.push_back(it->path());
    // The walk also stops on an error, so this is checked before the file list is used; otherwise
    // a partly read folder would be packed as if complete.
    if (ec) return FileFail(dir, "cannot be listed: " + ec.message());
    if (files.empty()) return FileFail(dir, "holds no files");
    // Directory iteration has no specified order. Sorting gives the same folder the same entry
    // order on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      PackWriterEntry e;
      // The name is relative to the given folder, so the folder itself does not appear in the
      // pack.
      e.name = EngineName(fs::relative(p, dir).generic_string());
      if (!ReadInput(p.string(), &e.data, &message)) return Fail(message);
      e.method = method;
      e.repair = repair;
      e.type = FileTypeFromExtension(e.name.c_str());
      entries.push_back(std::move(e));
    }
  } else {
    std::vector<uint8_t> bytes;
    if (!ReadInput(list, &bytes, &message)) return Fail(message);
    std::stringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    // Blank lines are skipped but still counted, so the number in a message matches the line in
    // the list file.
    for (int number = 1; std::getline(in, line); ++number) {
      // The list is read as raw bytes, so a CRLF ending leaves a '\r' that would otherwise become
      // part of the last column.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string where = list + ": line " + std::to_string(number) + ": ";
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string part;
      while (std::getline(ss, part, '\t')) f.push_back(part);
      if (f.size() < 2 || f[0].empty() || f[1].empty()) return Fail(where + "expected HOSTPATH<TAB>NAME[<TAB>stored|zlib[<TAB>TYPE]]");
      PackWriterEntry e;
      // A name from a list is stored as written; it does not pass through EngineName as folder
      // names do.
      e.name = f[1];
      if (!ReadInput(f[0], &e.data, &message)) return Fail(where + message);
      e.method = method;
      if (f.size() > 2) {
        if (f[2] == "zlib") e.method = 1;
        else if (f[2] == "stored") e.method = 0;
        else return Fail(where + "the method is stored or zlib, not " + f[2]);
      }
      // The type column can only follow a method column. Without it the type comes from the
      // extension of the pack name, not of the host path.
      uint32_t type = 0;
      if (f.size() > 3 && (!ParseWord(f[3].c_str(), 10, &type) || type > 255))
        return Fail(where + "the type is a number 0..255, not " + f[3]);
      e.type = f.size() > 3 ? static_cast<uint8_t>(type) : FileTypeFromExtension(e.name.c_str());
      e.repair = repair;
      entries.push_back(std::move(e));
    }
    if (entries.empty()) return FileFail(list, "names no files");
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!BuildPackImage(entries, options, &image, &error)) return Fail(error);
  if (!WriteToolOutput(out, image, &error)) return FileFail(out, "cannot be written: " + error);
  printf("%s: %zu entries, %zu bytes\n", out.c_str(), entries.size(), image.size());
  return kToolOk;
}

// Declared ahead because ReadPack calls it for each entry the parser returned.
std::string EntryDamage(const PackImageEntry& e, const std::vector<uint8_t>& image);

// Reads a pack and its directory, checking every entry against the file's
// size; or says why not, naming the first damaged entry.
bool ReadPack(const std::string& path, std::vector<uint8_t>* image, std::vector<PackImageEntry>* entries,
              std::string* message) {
  if (!ReadInput(path, image, message)) return false;
  std::string error;
  if (image->empty()) *message = path + ": is empty";
  else if (!ParsePackImage(*image, entries, &error)) *message = path + ": " + (error == "not a pack" ? "is not a pack" : "damaged: " + error);
  else {
    for (const auto& e : *entries) {
      std::string damage = EntryDamage(e, *image);
      if (!damage.empty()) {
        *message = path + ": damaged: entry " + e.name + ": " + damage;
        return false;
      }
    }
    return true;
  }
  return false;
}

// Where an entry's stored bytes and repair record lie past the end of the
// file, the reason; else empty.
std::string EntryDamage(const PackImageEntry& e, const std::vector<uint8_t>& image) {
  // Sums are made in 64 bits so that an offset plus a 32-bit size cannot wrap. The sign is tested
  // before the cast, since a negative offset would turn into a huge one. With 100 bytes in the
  // file, 20 bytes stored at 90 end at 110 and are reported.
  uint64_t size = image.size();
  if (e.dataOffset < 0 || static_cast<uint64_t>(e.dataOffset) > size ||
      static_cast<uint64_t>(e.dataOffset) + e.storedSize > size)
    return "its data (" + std::to_string(e.storedSize) + " bytes at " + std::to_string(e.dataOffset) +
           ") runs past the end of the file (" + std::to_string(size) + " bytes)";
  // The repair record starts right after the stored bytes with a 32-bit parity size. Zero there
  // means the record ends after that word.
  uint64_t at = static_cast<uint64_t>(e.dataOffset) + e.storedSize;
  if (at + 4 > size) return "its repair record is missing at the end of the file";
  uint32_t parity = ReadU32(image.data() + at);
  if (parity == 0) return "";
  // The block count is read only if its four bytes lie inside the file. The record then takes 8
  // bytes, 2 per block and the parity: at 1000 with 3 blocks and 512 parity bytes it ends at 1526,
  // which must not exceed the file size.
  uint64_t blocks = at + 8 <= size ? ReadU32(image.data() + at + 4) : 0;
  if (at + 8 > size || at + 8 + blocks * 2 + parity > size)
    return "its repair record runs past the end of the file (" + std::to_string(size) + " bytes)";
  return "";
}

int List(int argc, char** argv) {
  if (argc != 3) return Usage("list needs one pack");
  std::vector<uint8_t> image;
  std::vector<PackImageEntry> entries;
  std::string message;
  // A damaged pack is told as such, never listed as if it were whole.
  if (!ReadPack(argv[2], &image, &entries, &message)) return Fail(message);
  for (const auto& e : entries)
    printf("%s\ttype %u\t%s\t%u -> %u\tat %lld\n", e.name.c_str(), e.type, e.method ? "zlib" : "stored",
           e.storedSize, e.unpackedSize, static_cast<long long>(e.dataOffset));
  return kToolOk;
}

// Changes the named pack in place. The block list is parsed first, then the pack is checked, then
// the blocks are altered in memory; the file is rewritten only when all of that succeeded.
int Damage(int argc, char** argv) {
  if (argc != 5) return Usage("damage needs a pack, a name and blocks");
  std::vector<uint32_t> blocks;
  std::stringstream ss(argv[4]);
  std::string b;
  while (std::getline(ss, b, ',')) {
    uint32_t v;
    // An empty piece, as in "3,,5", fails here. A wholly empty argument yields no pieces and is
    // caught after the loop.
    if (!ParseWord(b.c_str(), 10, &v)) return Usage("blocks are numbers separated by commas, not " + std::string(argv[4]));
    blocks.push_back(v);
  }
  if (blocks.empty()) return Usage("damage needs at least one block");
  std::vector<uint8_t> image;
  std::vector<PackImageEntry> entries;
  std::string error;
  // The entries are not used further; the call is made to refuse a pack that is already damaged.
  if (!ReadPack(argv[2], &image, &entries, &error)) return Fail(error);
  if (!DamagePackEntryBlocks(&image, argv[3], blocks, &error)) return FileFail(argv[2], error);
  if (!WriteToolOutput(argv[2], image, &error)) return FileFail(argv[2], "cannot be written: " + error);
  return kToolOk;
}

// The program, pack and output are fixed positions 2 to 4, and options start at 5. The pack is
// checked as in list, but its raw bytes are what gets appended.
int Append(int argc, char** argv) {
  if (argc < 5) return Usage("append needs a program, a pack and an output");
  uint32_t screenSaver = 0;
  std::string preview;
  for (int i = 5; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--preview") {
      if (i + 1 >= argc) return Usage("--preview takes a BMP file");
      preview = argv[++i];
      continue;
    }
    if (a != "--screensaver") return Usage("unknown option " + a);
    // The bounds test must come first: it keeps ++i from stepping past the last argument.
    if (i + 1 >= argc || !ParseWord(argv[++i], 10, &screenSaver)) return Usage("--screensaver takes a number");
  }
  // Zero is also the default, so "--screensaver 0" counts as not given.
  if (!preview.empty() && screenSaver != 0)
    return Usage("--preview makes the screen-saver word itself; not both");
  std::vector<uint8_t> program, pack, out;
  std::vector<PackImageEntry> entries;
  std::string error;
  if (!ReadInput(argv[2], &program, &error)) return Fail(error);
  if (program.empty()) return FileFail(argv[2], "is empty");
  if (!ReadPack(argv[3], &pack, &entries, &error)) return Fail(error);
  if (!preview.empty()) {
    std::vector<uint8_t> bmp;
    if (!ReadInput(preview, &bmp, &error)) return Fail(error);
    // A failure here is reported against the BMP path; without a preview it is reported against
    // the program path.
    if (!BuildScreenSaverProgram(program, pack, bmp, &out, &error)) return FileFail(preview, error);
  } else if (!BuildAppendedProgram(program, pack, screenSaver, &out, &error)) {
    return FileFail(argv[2], error);
  }
  if (!WriteToolOutput(argv[4], out, &error)) return FileFail(argv[4], "cannot be written: " + error);
  return kToolOk;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareToolProcess();
  // Bound before the command is chosen, so it is in place when build hands zlib entries to
  // BuildPackImage.
  BindDirectCompression();
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kToolOk;
  }
  // Help is answered before this test, and argv[1] is read only after it.
  if (argc < 2) return Usage("a command is needed");
  std::string cmd = argv[1];
  if (cmd == "build") return Build(argc, argv);
  if (cmd == "list") return List(argc, argv);
  if (cmd == "damage") return Damage(argc, argv);
  if (cmd == "append") return Append(argc, argv);
  return Usage("unknown command " + cmd);
}
