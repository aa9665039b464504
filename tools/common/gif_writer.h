// A small GIF writer for test fixtures and fuzz seeds: a logical screen
// with its global colour table, then any blocks in the order they are
// added (images with their own LZW encoder, graphic control, comment,
// application and plain-text extensions, raw bytes), then the trailer.
// Odd files on purpose are possible: no trailer, a code table that fills
// up without a clear code, any minimum code size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct GifImageRecipe {
  int32_t left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  std::vector<uint32_t> localTable;  // 0xRRGGBB; empty: none
  int minCodeSize = 0;               // 0: from the largest index (at least 2)
  // A full code table is followed by a clear code (what encoders do); off,
  // the table stays full and the codes keep 12 bits.
  bool clearWhenFull = true;
  std::vector<uint8_t> indices;  // width x height, rows top-down
};

// The LZW code stream of `indices` (in the order they are stored), codes
// least significant bit first, starting with a clear code and ending with
// the end code. Not yet cut into sub-blocks.
inline Bytes GifLzwEncode(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull = true) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  int next = clear + 2, width = minCodeSize + 1;
  Bytes out;
  uint32_t bits = 0;
  int count = 0;
  auto emit = [&](int code) {
    bits |= (uint32_t)code << count;
    count += width;
    while (count >= 8) {
      out.push_back((uint8_t)bits);
      bits >>= 8;
      count -= 8;
    }
  };
  // table[code * 256 + k]: the code of string(code) + k, 0 when absent.
  std::vector<uint16_t> table((size_t)4096 * 256, 0);
  auto reset = [&] {
    std::fill(table.begin(), table.end(), 0);
    next = clear + 2;
    width = minCodeSize + 1;
  };
  emit(clear);
  if (!indices.empty()) {
    int current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      uint8_t k = indices[i];
      uint16_t found = table[(size_t)current * 256 + k];
      if (found) {
        current = found;
        continue;
      }
      emit(current);
      if (next < 4096) {
        table[(size_t)current * 256 + k] = (uint16_t)next;
        // The decoder adds this entry one code later, and reads wider codes
        // once its next free code reaches the next power of two.
        if (next == (1 << width) && width < 12) ++width;
        ++next;
      } else if (clearWhenFull) {
        emit(clear);
        reset();
      }
      current = k;
    }
    emit(current);
  }
  emit(end);
  if (count > 0) out.push_back((uint8_t)bits);
  return out;
}

// Data cut into sub-blocks of at most 255 bytes, with the zero terminator.
inline Bytes GifSubBlocks(const Bytes& data) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = data.size() - at < 255 ? data.size() - at : 255;
    out.push_back((uint8_t)n);
    out.insert(out.end(), data.begin() + (long)at, data.begin() + (long)(at + n));
  }
  out.push_back(0);
  return out;
}

class GifWriter {
 public:
  // The screen and its global colour table (0xRRGGBB; padded to a power of
  // two of at least 2 entries; empty: none).
  GifWriter(int32_t width, int32_t height, const std::vector<uint32_t>& globalTable) {
    for (char c : std::string("GIF89a")) bytes_.push_back((uint8_t)c);
    Put16(width);
    Put16(height);
    int bits = TableBits(globalTable.size());
    bytes_.push_back(globalTable.empty() ? 0 : (uint8_t)(0x80 | 0x70 | (bits - 1)));
    bytes_.push_back(0);  // background
    bytes_.push_back(0);  // aspect ratio
    if (!globalTable.empty()) PutTable(globalTable, bits);
  }
  GifWriter& GraphicControl(bool transparent, uint8_t index, uint16_t delay = 0, int disposal = 0) {
    Bytes b = {0x21, 0xF9, 4, (uint8_t)((disposal & 7) << 2 | (transparent ? 1 : 0)), (uint8_t)delay,
               (uint8_t)(delay >> 8), index, 0};
    return Raw(b);
  }
  GifWriter& Comment(const std::string& text) {
    Bytes b = {0x21, 0xFE}, body = GifSubBlocks(Bytes(text.begin(), text.end()));
    b.insert(b.end(), body.begin(), body.end());
    return Raw(b);
  }
  // An application extension: the 11-byte identifier and authentication
  // code, then the data in sub-blocks (e.g. a NETSCAPE loop count, or XMP).
  GifWriter& Application(const std::string& id11, const Bytes& data) {
    Bytes b = {0x21, 0xFF, 11};
    for (size_t i = 0; i < 11; ++i) b.push_back(i < id11.size() ? (uint8_t)id11[i] : 0);
    Bytes body = GifSubBlocks(data);
    b.insert(b.end(), body.begin(), body.end());
    return Raw(b);
  }
  GifWriter& PlainText(const std::string& text) {
    Bytes b = {0x21, 0x01, 12};
    for (int i = 0; i < 12; ++i) b.push_back((uint8_t)i);
    Bytes body = GifSubBlocks(Bytes(text.begin(), text.end()));
    b.insert(b.end(), body.begin(), body.end());
    return Raw(b);
  }
  GifWriter& Image(const GifImageRecipe& s) {
    bytes_.push_back(0x2C);
    Put16((uint32_t)s.left);
    Put16((uint32_t)s.top);
    Put16((uint32_t)s.width);
    Put16((uint32_t)s.height);
    int bits = TableBits(s.localTable.size());
    uint8_t packed = s.interlaced ? 0x40 : 0;
    if (!s.localTable.empty()) packed |= (uint8_t)(0x80 | (bits - 1));
    bytes_.push_back(packed);
    if (!s.localTable.empty()) PutTable(s.localTable, bits);
    int minimum = s.minCodeSize;
    if (minimum == 0) {
      uint8_t largest = 0;
      for (uint8_t i : s.indices) largest = i > largest ? i : largest;
      minimum = 2;
      while ((1 << minimum) <= largest) ++minimum;
    }
    bytes_.push_back((uint8_t)minimum);
    // Stored rows in pass order when interlaced.
    std::vector<uint8_t> stored;
    if (!s.interlaced) {
      stored = s.indices;
    } else {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = start[pass]; y < s.height; y += step[pass])
          stored.insert(stored.end(), s.indices.begin() + (long)y * s.width,
                        s.indices.begin() + (long)(y + 1) * s.width);
    }
    Bytes body = GifSubBlocks(GifLzwEncode(stored, minimum, s.clearWhenFull));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  GifWriter& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // The file, with the trailer unless told otherwise.
  Bytes Finish(bool trailer = true) const {
    Bytes b = bytes_;
    if (trailer) b.push_back(0x3B);
    return b;
  }

 private:
  static int TableBits(size_t entries) {
    int bits = 1;
    while ((size_t)(1 << bits) < entries && bits < 8) ++bits;
    return bits;
  }
  void Put16(uint32_t v) {
    bytes_.push_back((uint8_t)v);
    bytes_.push_back((uint8_t)(v >> 8));
  }
  void PutTable(const std::vector<uint32_t>& table, int bits) {
    for (int i = 0; i < (1 << bits); ++i) {
      uint32_t c = i < (int)table.size() ? table[i] : 0;
      bytes_.push_back((uint8_t)(c >> 16));
      bytes_.push_back((uint8_t)(c >> 8));
      bytes_.push_back((uint8_t)c);
    }
  }
  Bytes bytes_;
};
