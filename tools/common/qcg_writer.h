// The QCG writer of tools/qcgtool, the tests and the fuzz seeds: 32-bit
// pixels (0xAARRGGBB, rows top-down) into the program's own image format,
// a 56-byte header and two parts, each stored raw, as a zlib stream, as a
// raw Snappy block or as a lossless WebP image (through KZWBP's encoder,
// which the caller binds).
//
// The parts are horizontal bands: part 1 the first half of the rows
// (rounded up), part 2 the rest, so that each decodes on its own.
#pragma once
#include <snappy-c.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_dlls.h"

typedef std::vector<uint8_t> Bytes;

enum QcgMethod : uint32_t { kQcgRaw = 0, kQcgZlib = 1, kQcgSnappy = 2, kQcgWebp = 3 };

constexpr uint32_t kQcgHeaderBytes = 56;

// The method's name as the tool takes it, or null.
inline const char* QcgMethodName(uint32_t method) {
  static const char* const names[] = {"raw", "zlib", "snappy", "webp"};
  return method < 4 ? names[method] : nullptr;
}

// One band of rows stored by a method; false when the encoder fails.
inline bool StoreQcgPart(uint32_t method, const uint32_t* pixels, int32_t width, int32_t rows, Bytes* out) {
  size_t n = (size_t)width * rows * 4;
  const uint8_t* src = (const uint8_t*)pixels;
  out->clear();
  if (n == 0) return true;  // an empty band stores nothing
  switch (method) {
    case kQcgRaw:
      out->assign(src, src + n);
      return true;
    case kQcgZlib: {
      uLongf len = compressBound((uLong)n);
      out->resize(len);
      if (compress2(out->data(), &len, src, (uLong)n, 9) != Z_OK) return false;
      out->resize(len);
      return true;
    }
    case kQcgSnappy: {
      size_t len = snappy_max_compressed_length(n);
      out->resize(len);
      if (snappy_compress((const char*)src, n, (char*)out->data(), &len) != SNAPPY_OK) return false;
      out->resize(len);
      return true;
    }
    case kQcgWebp: {
      if (!g_KzWebpEncode) return false;
      out->resize((size_t)KzWebpEncodeCapacity(width, rows));
      int len = g_KzWebpEncode(pixels, out->data(), width, rows, 6, -1);
      if (len <= 0) return false;
      out->resize((size_t)len);
      return true;
    }
    default:
      return false;
  }
}

// The whole file; false (with a reason) for a size outside 1..8192 or a
// failed encoder.
inline bool MakeQcg(const uint32_t* pixels, int32_t width, int32_t height, uint32_t method, Bytes* file,
                    std::string* error) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    *error = "the image must be 1 to 8192 pixels on each side";
    return false;
  }
  int32_t rows1 = (height + 1) / 2, rows2 = height - rows1;
  Bytes part1, part2;
  if (!StoreQcgPart(method, pixels, width, rows1, &part1) ||
      !StoreQcgPart(method, pixels + (size_t)width * rows1, width, rows2, &part2)) {
    *error = std::string("the ") + (QcgMethodName(method) ? QcgMethodName(method) : "unknown") +
             " encoder failed";
    return false;
  }
  uint32_t words[14] = {};
  std::memcpy(words, "QCG", 4);
  words[1] = (uint32_t)width;
  words[2] = (uint32_t)height;
  words[4] = method;
  words[8] = (uint32_t)width * rows1 * 4;
  words[9] = (uint32_t)part1.size();
  words[12] = (uint32_t)width * rows2 * 4;
  words[13] = (uint32_t)part2.size();
  file->clear();
  for (uint32_t w : words)
    for (int s = 0; s < 32; s += 8) file->push_back((uint8_t)(w >> s));
  file->insert(file->end(), part1.begin(), part1.end());
  file->insert(file->end(), part2.begin(), part2.end());
  return true;
}

// The same for callers that only want the bytes (empty on failure).
inline Bytes MakeQcg(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, uint32_t method) {
  Bytes file;
  std::string error;
  if ((int64_t)pixels.size() != (int64_t)width * height || !MakeQcg(pixels.data(), width, height, method, &file, &error))
    file.clear();
  return file;
}
