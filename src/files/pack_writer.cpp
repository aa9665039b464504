// The pack writer: header, directory of scrambled names with their length
// codes, stored or zlib data, and the repair record after each entry's
// bytes; and the appended program form with its build size patched in the
// PE resource data.
#include "files/pack_writer.h"
#include "files/screen_saver_preview.h"

#include <cstdio>
#include <cstring>

#include "files/appended_data.h"
#include "files/compression.h"
#include "files/decoding_tables.h"
#include "files/hashes.h"
#include "files/pack_archive.h"
#include "core/byte_order.h"

namespace {

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& v, uint64_t x) {
  for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Complement and XOR act bit by bit, so the same operation applied again restores the plain byte;
// ParsePackImage uses it in the form ~x ^ key.
uint8_t Scramble(uint8_t plain) { return static_cast<uint8_t>(~(plain ^ kPackNameXorKey)); }

// Writes the parity length, the block count, a 16-bit checksum per block and then the parity. With
// 1024-byte blocks, 2500 bytes give blocks of 1024, 1024 and 452 bytes and a record of 4 + 4 + 3 *
// 2 + 1024 = 1038 bytes. Data shorter than one block gets parity of its own length.
void AppendRepairRecord(std::vector<uint8_t>& out, const uint8_t* data, uint32_t length) {
  uint32_t parityLength = length < kPackRepairBlock ? length : kPackRepairBlock;
  uint32_t blocks = (length + kPackRepairBlock - 1) / kPackRepairBlock;
  PutU32(out, parityLength);
  // Empty data leaves just a zero word, the same bytes BuildPackImage writes for an entry without
  // repair.
  if (parityLength == 0) return;
  PutU32(out, blocks);
  std::vector<uint8_t> parity(parityLength, 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    uint32_t start = b * kPackRepairBlock;
    uint32_t size = length - start < kPackRepairBlock ? length - start : kPackRepairBlock;
    uint16_t sum = static_cast<uint16_t>(Crc32(data + start, size));
    out.push_back(static_cast<uint8_t>(sum));
    out.push_back(static_cast<uint8_t>(sum >> 8));
    // Parity is the XOR of the blocks, a short last one counting as zero-padded, so one lost block
    // equals the parity XORed with the others.
    for (uint32_t j = 0; j < size; ++j) parity[j] ^= data[start + j];
  }
  out.insert(out.end(), parity.begin(), parity.end());
}

}  // namespace

// Prepares all stored data first, because the directory holds stored sizes and absolute offsets
// that are known only afterwards. out is first changed once every entry has passed, so a failure
// leaves it as it was.
bool BuildPackImage(const std::vector<PackWriterEntry>& entries, const PackWriterOptions& options,
                    std::vector<uint8_t>* out, std::string* error) {
  BuildFileDecodingTables();
  std::vector<std::vector<uint8_t>> stored(entries.size());
  size_t dirSize = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackWriterEntry& e = entries[i];
    if (e.name.size() > 255) {
      *error = "name longer than 255 bytes: " + e.name;
      return false;
    }
    if (e.method == 0) {
      stored[i] = e.data;
    } else if (e.method == 1) {
      if (!g_ZlibCompress) {
        *error = "zlib is not bound";
        return false;
      }
      uint32_t n = static_cast<uint32_t>(e.data.size());
      // Leaves room for data that grows when deflated: 10000 bytes get 10000 + 10 + 1024 = 11034.
      // The call takes this capacity in outLen and leaves the real size there.
      uint32_t capacity = n + n / 1000 + 1024;
      stored[i].resize(capacity);
      uint32_t outLen = capacity;
      if (g_ZlibCompress(stored[i].data(), &outLen, e.data.data(), n, options.zlibLevel) != 0) {
        *error = "compression failed: " + e.name;
        return false;
      }
      // From here the vector's size serves as the stored size and as the range to hash and repair,
      // so the spare capacity has to go.
      stored[i].resize(outLen);
    } else {
      *error = "unknown method for " + e.name;
      return false;
    }
    // The fixed 27 bytes are hash 4, length code 1, type 1, method 1, two sizes 8, offset 8 and
    // data hash 4. The sum must match what the directory loop below writes, or every data offset
    // is wrong.
    dirSize += 27 + e.name.size();
  }

  // Data area: each entry's stored bytes followed by its repair record.
  std::vector<uint8_t> area;
  std::vector<uint64_t> offsets(entries.size());
  uint64_t areaStart = kPackHeaderSize + dirSize;
  for (size_t i = 0; i < entries.size(); ++i) {
    offsets[i] = areaStart + area.size();
    area.insert(area.end(), stored[i].begin(), stored[i].end());
    if (entries[i].repair)
      AppendRepairRecord(area, stored[i].data(), static_cast<uint32_t>(stored[i].size()));
    else
      PutU32(area, 0);
  }

  std::vector<uint8_t>& v = *out;
  v.clear();
  v.reserve(areaStart + area.size());
  PutU32(v, options.magic);
  PutU32(v, options.version);
  PutU32(v, static_cast<uint32_t>(entries.size()));
  PutU32(v, static_cast<uint32_t>(dirSize));
  v.resize(kPackHeaderSize, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackWriterEntry& e = entries[i];
    PutU32(v, MurmurHash2(e.name.data(), e.name.size()));
    v.push_back(PackNameLengthCode(static_cast<uint8_t>(e.name.size())));
    for (char c : e.name) v.push_back(Scramble(static_cast<uint8_t>(c)));
    v.push_back(e.type);
    v.push_back(e.method);
    PutU32(v, static_cast<uint32_t>(e.data.size()));
    PutU32(v, static_cast<uint32_t>(stored[i].size()));
    PutU64(v, offsets[i]);
    // Covers the bytes as stored, so for a zlib entry the compressed form.
    PutU32(v, MurmurHash2(stored[i].data(), stored[i].size()));
  }
  v.insert(v.end(), area.begin(), area.end());
  return true;
}

// Walks the directory only: sizes, offsets and hashes are handed back as recorded, not compared
// with the data. On a failure inside the directory, entries keeps those read so far. The magic
// must be kPackMagic, so an image built with another options.magic is refused.
bool ParsePackImage(const std::vector<uint8_t>& pack, std::vector<PackImageEntry>* entries, std::string* error) {
  BuildFileDecodingTables();
  entries->clear();
  if (pack.size() < kPackHeaderSize || ReadU32(pack.data()) != kPackMagic) {
    *error = "not a pack";
    return false;
  }
  uint32_t count = ReadU32(pack.data() + 8);
  uint64_t dirEnd = static_cast<uint64_t>(kPackHeaderSize) + ReadU32(pack.data() + 12);
  if (dirEnd > pack.size()) {
    *error = "directory beyond the end";
    return false;
  }
  size_t e = kPackHeaderSize;
  for (uint32_t k = 0; k < count; ++k) {
    if (e + 5 > dirEnd) {
      *error = "directory too short";
      return false;
    }
    PackImageEntry x;
    x.directoryOffset = e;
    x.hash = ReadU32(&pack[e]);
    uint8_t n = PackNameLengthTable[255 - pack[e + 4]];
    if (e + 27 + n > dirEnd) {
      *error = "directory too short";
      return false;
    }
    for (uint8_t i = 0; i < n; ++i) x.name.push_back(static_cast<char>(~pack[e + 5 + i] ^ kPackNameXorKey));
    const uint8_t* f = &pack[e + 5 + n];
    x.type = f[0];
    x.method = f[1];
    x.unpackedSize = ReadU32(f + 2);
    x.storedSize = ReadU32(f + 6);
    x.dataOffset = static_cast<int64_t>(ReadU64(f + 10));
    x.dataHash = ReadU32(f + 18);
    entries->push_back(x);
    e += 27 + n;
  }
  return true;
}

// Takes the first entry with exactly this name, case included. Flips made before a failing block
// stay in the pack, and a block listed twice is flipped back to its old value.
bool DamagePackEntryBlocks(std::vector<uint8_t>* pack, const std::string& name, const std::vector<uint32_t>& blocks,
                           std::string* error) {
  std::vector<PackImageEntry> entries;
  if (!ParsePackImage(*pack, &entries, error)) return false;
  for (const PackImageEntry& e : entries) {
    if (e.name != name) continue;
    uint32_t length = e.method == 0 ? e.unpackedSize : e.storedSize;
    for (uint32_t b : blocks) {
      uint64_t start = static_cast<uint64_t>(b) * kPackRepairBlock;
      if (start >= length) {
        *error = "block beyond the entry";
        return false;
      }
      uint64_t size = length - start < kPackRepairBlock ? length - start : kPackRepairBlock;
      // Byte 7 of the block, or a smaller index when the block has fewer than 8 bytes: size 3
      // gives 7 % 3 = 1. size is at least 1 because start is below length.
      uint64_t at = static_cast<uint64_t>(e.dataOffset) + start + (7 % size);
      if (at >= pack->size()) {
        *error = "entry beyond the pack";
        return false;
      }
      (*pack)[at] ^= 0xFF;
    }
    return true;
  }
  *error = "no entry " + name;
  return false;
}

// ------------------------------------------------------------ PE resources

namespace {

// Holds a reference, so the image must outlive the view. sections and sectionTable have to be set,
// and the table checked with Has, before FileOffset is called, which reads the table without a
// check of its own.
struct PeView {
  const std::vector<uint8_t>& b;
  uint32_t sections = 0, sectionTable = 0;
  bool Has(uint64_t off, uint64_t n) const { return off + n <= b.size(); }
  // File offset of an RVA inside a section's raw data, or -1.
  int64_t FileOffset(uint32_t rva, uint32_t n) const {
    for (uint32_t i = 0; i < sections; ++i) {
      const uint8_t* s = &b[sectionTable + 40 * i];
      uint32_t va = ReadU32(s + 12), rawSize = ReadU32(s + 16), raw = ReadU32(s + 20);
      // The whole range must lie in the section's raw bytes, so memory a section only reserves
      // gives -1. With va 0x3000 and raw 0x1200, RVA 0x3010 lands at 0x1210.
      if (rva >= va && static_cast<uint64_t>(rva) + n <= static_cast<uint64_t>(va) + rawSize) {
        uint64_t off = static_cast<uint64_t>(raw) + (rva - va);
        return Has(off, n) ? static_cast<int64_t>(off) : -1;
      }
    }
    return -1;
  }
};

// The entry of a resource directory whose name (string) or id matches;
// returns the entry's target offset field with its high bit, or 0.
uint32_t FindDirEntry(const PeView& pe, uint64_t rsrc, uint64_t rsrcSize, uint64_t dir, const char* name, uint32_t id) {
  if (dir + 16 > rsrcSize || !pe.Has(rsrc + dir, 16)) return 0;
  const uint8_t* d = &pe.b[rsrc + dir];
  uint32_t named = ReadU16(d + 12), ids = ReadU16(d + 14);
  for (uint32_t i = 0; i < named + ids; ++i) {
    uint64_t eo = dir + 16 + 8 * static_cast<uint64_t>(i);
    if (eo + 8 > rsrcSize || !pe.Has(rsrc + eo, 8)) return 0;
    const uint8_t* e = &pe.b[rsrc + eo];
    uint32_t nameField = ReadU32(e), target = ReadU32(e + 4);
    // The high bit of the first field marks a string name, stored elsewhere as a length and 16-bit
    // characters; without it the field is the id itself. An unusable name is passed over, while an
    // entry out of bounds ends the search.
    if (name && (nameField & 0x80000000u)) {
      uint64_t so = nameField & 0x7FFFFFFFu;
      if (so + 2 > rsrcSize || !pe.Has(rsrc + so, 2)) continue;
      uint32_t len = ReadU16(&pe.b[rsrc + so]);
      if (len != strlen(name) || so + 2 + 2ull * len > rsrcSize || !pe.Has(rsrc + so + 2, 2ull * len)) continue;
      bool same = true;
      for (uint32_t k = 0; k < len && same; ++k) same = ReadU16(&pe.b[rsrc + so + 2 + 2 * k]) == static_cast<uint8_t>(name[k]);
      if (same) return target;
    } else if (!name && !(nameField & 0x80000000u) && nameField == id) {
      return target;
    }
  }
  return 0;
}

}  // namespace

// Follows the headers to the resource directory, then its three levels of type, id and language
// down to the data entry. The result is a file offset, so BuildAppendedWithPreview can patch the
// value in place.
int64_t FindBuildSizeResource(const std::vector<uint8_t>& program, std::string* error) {
  PeView pe{program};
  if (!pe.Has(0, 64) || program[0] != 'M' || program[1] != 'Z') {
    *error = "not a program file";
    return -1;
  }
  uint32_t peOff = ReadU32(&program[60]);
  if (!pe.Has(peOff, 24 + 112 + 8 * 3) || memcmp(&program[peOff], "PE\0\0", 4) != 0) {
    *error = "no PE header";
    return -1;
  }
  uint32_t optSize = ReadU16(&program[peOff + 20]);
  uint64_t opt = peOff + 24;
  // The data directories follow the optional header's fixed part, which is
  // 96 bytes in a 32-bit program and 112 in a 64-bit one.
  uint32_t magic = ReadU16(&program[opt]);
  uint32_t dirs = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  if (!dirs || optSize < dirs + 8 * 3) {
    *error = "not a Windows program";
    return -1;
  }
  pe.sections = ReadU16(&program[peOff + 6]);
  pe.sectionTable = static_cast<uint32_t>(opt + optSize);
  if (!pe.Has(pe.sectionTable, 40ull * pe.sections)) {
    *error = "section table beyond the end";
    return -1;
  }
  uint32_t rsrcRva = ReadU32(&program[opt + dirs + 16]), rsrcSize = ReadU32(&program[opt + dirs + 20]);
  int64_t rsrc = rsrcRva ? pe.FileOffset(rsrcRva, rsrcSize) : -1;
  if (rsrc < 0) {
    *error = "no resource section";
    return -1;
  }
  uint32_t t = FindDirEntry(pe, rsrc, rsrcSize, 0, "KZ_RES", 0);
  // A set high bit means a subdirectory. A missing entry comes back as 0 and fails the same test.
  if (!(t & 0x80000000u)) {
    *error = "no KZ_RES resource";
    return -1;
  }
  uint32_t i = FindDirEntry(pe, rsrc, rsrcSize, t & 0x7FFFFFFFu, nullptr, 201);
  if (!(i & 0x80000000u)) {
    *error = "no KZ_RES 201 resource";
    return -1;
  }
  uint64_t langDir = i & 0x7FFFFFFFu;
  if (langDir + 24 > rsrcSize || !pe.Has(rsrc + langDir, 24)) {
    *error = "damaged resource directory";
    return -1;
  }
  const uint8_t* d = &program[rsrc + langDir];
  if (ReadU16(d + 12) + ReadU16(d + 14) < 1) {
    *error = "damaged resource directory";
    return -1;
  }
  // Takes the first language, whichever it is. Here the high bit must be clear, as the target is a
  // data entry and not another directory.
  uint32_t dataEntry = ReadU32(d + 16 + 4);
  if ((dataEntry & 0x80000000u) || dataEntry + 16ull > rsrcSize || !pe.Has(rsrc + dataEntry, 16)) {
    *error = "damaged resource directory";
    return -1;
  }
  uint32_t dataRva = ReadU32(&program[rsrc + dataEntry]), dataSize = ReadU32(&program[rsrc + dataEntry + 4]);
  if (dataSize != 4) {
    *error = "KZ_RES 201 is not 4 bytes long";
    return -1;
  }
  int64_t off = pe.FileOffset(dataRva, 4);
  if (off < 0) *error = "KZ_RES 201 data outside the sections";
  return off;
}

static bool BuildAppendedWithPreview(const std::vector<uint8_t>& program, const std::vector<uint8_t>& pack,
                                     uint32_t screenSaverWord, const std::vector<uint8_t>& preview,
                                     std::vector<uint8_t>* out, std::string* error) {
  int64_t at = FindBuildSizeResource(program, error);
  if (at < 0) return false;
  // In a program built here this word is the bare program's length, so it also says where the
  // appended marker starts. The file is cut only when the value lies past the word itself and the
  // marker is found there; otherwise all its bytes are kept.
  uint32_t current = ReadU32(&program[at]);
  size_t length = program.size();
  // A program that already carries appended data: keep only the program.
  if (current != kPlainBuildSize && current > static_cast<uint64_t>(at) + 4 && current + 4ull <= program.size() &&
      memcmp(&program[current], kAppendedMarker, 4) == 0)
    length = current;
  if (static_cast<uint64_t>(length) > 0xFFFFFFFFull) {
    *error = "program too large";
    return false;
  }
  out->assign(program.begin(), program.begin() + static_cast<ptrdiff_t>(length));
  WriteU32(out->data() + at, static_cast<uint32_t>(length));
  // Counted from the marker: 4 marker bytes and three words make 16, so a 1000-byte preview puts
  // the pack at 1016.
  const uint32_t dataOffset = 16 + static_cast<uint32_t>(preview.size());
  out->insert(out->end(), kAppendedMarker, kAppendedMarker + 4);
  PutU32(*out, dataOffset);
  PutU32(*out, screenSaverWord);
  PutU32(*out, 0);
  out->insert(out->end(), preview.begin(), preview.end());
  out->insert(out->end(), pack.begin(), pack.end());
  return true;
}

bool BuildAppendedProgram(const std::vector<uint8_t>& program, const std::vector<uint8_t>& pack,
                          uint32_t screenSaverWord, std::vector<uint8_t>* out, std::string* error) {
  return BuildAppendedWithPreview(program, pack, screenSaverWord, {}, out, error);
}

bool BuildScreenSaverProgram(const std::vector<uint8_t>& program, const std::vector<uint8_t>& pack,
                             const std::vector<uint8_t>& preview, std::vector<uint8_t>* out, std::string* error) {
  PreviewImage image;
  // image serves only as a check; the preview's bytes are appended unchanged. The size limit keeps
  // 16 plus the size within 32 bits.
  if (preview.size() > 0x7FFFFFF0u || !ParsePreviewBitmap(preview.data(), static_cast<uint32_t>(preview.size()), &image)) {
    *error = "the preview is not an uncompressed 24-bit BMP file";
    return false;
  }
  return BuildAppendedWithPreview(program, pack, static_cast<uint32_t>(preview.size()), preview, out, error);
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returns 0 at the end and on an error alike; after an error out holds the bytes read up
  // to then.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a failed write too, and an error while
  // flushing counts as failure.
  return fclose(f) == 0 && ok;
}
