// Writing pack archives (.qpf) and the appended program form, from the same
// format constants the engine reads with. Used by the qxpack tool, by tests
// in-process and by the other fixture tools. Zlib entries need the
// compression pointers bound (BindDirectCompression in tools and tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackWriterEntry {
  std::string name;           // as the engine asks for it, e.g. "kzbin\\kzcfg.qbn"
  std::vector<uint8_t> data;  // the file's bytes
  uint8_t type = 0;           // ImageFileType
  uint8_t method = 0;         // 0 stored, 1 zlib
  bool repair = true;         // write the parity repair record
};

struct PackWriterOptions {
  uint32_t magic = 0x00465051u;  // "QPF\0"
  uint32_t version = 555;
  int zlibLevel = 9;
};

// One entry of a pack image's directory as read back.
struct PackImageEntry {
  std::string name;
  uint32_t hash;
  uint8_t type, method;
  uint32_t unpackedSize, storedSize;
  int64_t dataOffset;
  uint32_t dataHash;
  size_t directoryOffset;  // of the entry's hash field, from the pack start
};

// Builds a whole pack in memory. false (with a message) for a name longer
// than 255 bytes, an unknown method or a compression failure.
bool BuildPackImage(const std::vector<PackWriterEntry>& entries, const PackWriterOptions& options,
                    std::vector<uint8_t>* out, std::string* error);

// Reads back the directory of a well-formed pack image.
bool ParsePackImage(const std::vector<uint8_t>& pack, std::vector<PackImageEntry>* entries, std::string* error);

// Test damage: flips one byte in each chosen 1024-byte block of the stored
// bytes of the named entry.
bool DamagePackEntryBlocks(std::vector<uint8_t>* pack, const std::string& name, const std::vector<uint32_t>& blocks,
                           std::string* error);

// Offset of the 4-byte data of resource KZ_RES 201 in a 32-bit PE image,
// or -1 with a message.
int64_t FindBuildSizeResource(const std::vector<uint8_t>& program, std::string* error);

// The appended form: the program (an earlier appended part is dropped), its
// build-size resource set to the program's length, then "KZER", the data
// offset 16, the screen-saver word, a zero word and the pack.
bool BuildAppendedProgram(const std::vector<uint8_t>& program, const std::vector<uint8_t>& pack,
                          uint32_t screenSaverWord, std::vector<uint8_t>* out, std::string* error);
// The screen-saver form of a game: as above, but the header's screen-saver
// word is the length L of the preview (a 24-bit BMP file, checked as the
// preview window reads it), the preview follows the 16-byte header, and
// the data offset 16 + L points past it to the pack.
bool BuildScreenSaverProgram(const std::vector<uint8_t>& program, const std::vector<uint8_t>& pack,
                             const std::vector<uint8_t>& preview, std::vector<uint8_t>* out, std::string* error);

// Host file helpers for the tools (paths as the host gives them).
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out);
bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes);
