// The GIF reader: the first image of a GIF file, decoded with the GIF form
// of LZW (codes least significant bit first, growing from the minimum code
// size + 1 to 12 bits), interlaced or not, drawn at its place on a canvas of
// the logical screen's size. Transparency comes from the last graphic
// control extension before that image; later images, their colour tables
// and their extensions change nothing.
//
// The file is read with a position that may run past its end: every byte
// read there is zero, so a cut file ends in a zero byte where a block
// introducer or the trailer should be, and fails. Extensions are read past
// sub-block by sub-block up to their zero terminator, whatever their label
// claims to hold. The code table stops growing at 4096 entries, and a
// string is never followed for more than 4096 links.
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"

namespace {

constexpr int kLzwTableSize = 4096;
constexpr int kLzwMaxWidth = 12;
constexpr uint16_t kFreeEntry = 0xFFFF;

struct GifFile {
  const uint8_t* data;
  uint32_t size;
  uint64_t pos;
};

uint8_t GifReadByte(GifFile* f) {
  uint8_t b = f->pos < f->size ? f->data[f->pos] : 0;
  ++f->pos;
  return b;
}

uint32_t GifReadU16(GifFile* f) {
  uint32_t lo = GifReadByte(f);
  return lo | (uint32_t)GifReadByte(f) << 8;
}

void GifReadBytes(GifFile* f, uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = GifReadByte(f);
}

// Skips data sub-blocks up to and including the zero-length terminator.
// Past the end of the file the size read is zero, so this always ends.
void GifSkipSubBlocks(GifFile* f) {
  for (;;) {
    uint8_t n = GifReadByte(f);
    if (n == 0) return;
    f->pos += n;
  }
}

// The decoder of one image's code stream.
struct GifLzw {
  GifFile* file;
  int32_t clearCode, endCode, nextFree, codeWidth, minWidth;
  int32_t previous;  // the last code decoded, -1 right after a clear
  uint32_t bits;
  int32_t bitCount;
  // The stream ended: its terminator was read, or an end code came.
  bool finished;
  uint8_t block[255];
  int32_t blockLength, blockPos;
  bool blocksEnded;  // the zero-length sub-block was read
  uint16_t prefix[kLzwTableSize];
  uint8_t suffix[kLzwTableSize];
  // One decoded string, last character first; a string has at most
  // kLzwTableSize characters.
  uint8_t stack[kLzwTableSize + 1];
  int32_t stackTop;
};

void* AllocZeroedBlock(size_t bytes) { return std::calloc(1, bytes); }
void FreeZeroedBlock(void* block) { std::free(block); }

void ResetLzwTable(GifLzw* z) {
  z->nextFree = z->clearCode + 2;
  z->codeWidth = z->minWidth + 1;
  z->previous = -1;
  for (int i = 0; i < kLzwTableSize; ++i) z->prefix[i] = kFreeEntry;
}

// The next byte of the image data, -1 once its terminator was read.
int32_t GifReadBufferedByte(GifLzw* z) {
  if (z->blockPos < z->blockLength) return z->block[z->blockPos++];
  if (z->blocksEnded) return -1;
  uint8_t n = GifReadByte(z->file);
  if (n == 0) {
    z->blocksEnded = true;
    return -1;
  }
  GifReadBytes(z->file, z->block, n);
  z->blockLength = n;
  z->blockPos = 1;
  return z->block[0];
}

// The next code of the current width, -1 when the data ends first.
int32_t GifReadLzwCode(GifLzw* z) {
  while (z->bitCount < z->codeWidth) {
    int32_t b = GifReadBufferedByte(z);
    if (b < 0) return -1;
    z->bits |= (uint32_t)b << z->bitCount;
    z->bitCount += 8;
  }
  int32_t code = (int32_t)(z->bits & ((1u << z->codeWidth) - 1));
  z->bits >>= z->codeWidth;
  z->bitCount -= z->codeWidth;
  return code;
}

bool IsRoot(const GifLzw* z, int32_t code) { return code < z->clearCode; }

// The first character of a defined code's string.
uint8_t GifGetPrefixChar(const GifLzw* z, int32_t code) {
  for (int steps = 0; steps < kLzwTableSize && !IsRoot(z, code); ++steps) {
    if (code >= kLzwTableSize || z->prefix[code] == kFreeEntry) return 0;
    code = z->prefix[code];
  }
  return IsRoot(z, code) ? (uint8_t)code : 0;
}

// Pushes the string of a defined code onto the stack, last character first.
void EmitCodeString(GifLzw* z, int32_t code) {
  int32_t steps = 0;
  while (!IsRoot(z, code) && steps < kLzwTableSize) {
    if (code >= kLzwTableSize || z->prefix[code] == kFreeEntry) return;
    z->stack[z->stackTop++] = z->suffix[code];
    code = z->prefix[code];
    ++steps;
  }
  if (IsRoot(z, code)) z->stack[z->stackTop++] = (uint8_t)code;
}

// Decodes one row of `width` colour indices, continuing the code stream
// where the previous row stopped. A code that is neither defined nor the
// next free one ends this row (the rest keeps what it held); the next row
// goes on with the following code.
void GifDecodeLzwLine(GifLzw* z, uint8_t* row, int32_t width) {
  int32_t x = 0;
  while (x < width) {
    if (z->stackTop > 0) {
      row[x++] = z->stack[--z->stackTop];
      continue;
    }
    if (z->finished) return;
    int32_t code = GifReadLzwCode(z);
    if (code < 0 || code == z->endCode) {
      z->finished = true;
      return;
    }
    if (code == z->clearCode) {
      ResetLzwTable(z);
      continue;
    }
    bool defined = IsRoot(z, code) || (code < z->nextFree && z->prefix[code] != kFreeEntry);
    bool nextOne = code == z->nextFree && z->previous >= 0 && z->nextFree < kLzwTableSize;
    if (!defined && !nextOne) return;
    if (z->previous >= 0 && z->nextFree < kLzwTableSize) {
      // The new entry: the previous string and the first character of this
      // one (of the previous one for the code being defined right now).
      uint8_t first = GifGetPrefixChar(z, nextOne ? z->previous : code);
      z->prefix[z->nextFree] = (uint16_t)z->previous;
      z->suffix[z->nextFree] = first;
      ++z->nextFree;
      if (z->nextFree == (1 << z->codeWidth) && z->codeWidth < kLzwMaxWidth) ++z->codeWidth;
    }
    z->previous = code;
    EmitCodeString(z, code);
  }
}

// The first image's colour indices, width x height, rows top-down.
int DecodeFirstImage(GifFile* f, int32_t minimum, uint8_t* indices, int32_t width, int32_t height, bool interlaced) {
  GifLzw* z = (GifLzw*)AllocZeroedBlock(sizeof(GifLzw));
  if (!z) return -1;
  z->file = f;
  // A minimum code size outside 1..8 has no code for every colour index of
  // a byte: nothing of it is decoded, the image stays at index 0.
  z->finished = minimum < 1 || minimum > 8;
  z->minWidth = minimum;
  z->clearCode = 1 << (z->finished ? 0 : minimum);
  z->endCode = z->clearCode + 1;
  ResetLzwTable(z);
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) GifDecodeLzwLine(z, indices + (size_t)y * width, width);
  } else {
    static const int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int32_t y = kStart[pass]; y < height; y += kStep[pass])
        GifDecodeLzwLine(z, indices + (size_t)y * width, width);
  }
  // The rest of the image's data, up to its terminator.
  if (!z->blocksEnded) GifSkipSubBlocks(f);
  FreeZeroedBlock(z);
  return 0;
}

struct GifImage {
  int32_t left, top, width, height;
  uint8_t* indices;  // null until the first image is read
  bool transparent;
  uint8_t transparentIndex;
};

// The first image into the layer: palette colours with alpha 255, alpha 0
// for the transparent index; only pixels inside the screen are written,
// the rest of the screen stays zero.
void GifExpandFrame(const GifImage& image, const uint8_t (*palette)[3], uint32_t* pixels, int32_t screenWidth,
                    int32_t screenHeight) {
  std::memset(pixels, 0, (size_t)screenWidth * screenHeight * 4);
  for (int32_t y = 0; y < image.height && image.top + y < screenHeight; ++y) {
    const uint8_t* row = image.indices + (size_t)y * image.width;
    uint32_t* out = pixels + (size_t)(image.top + y) * screenWidth;
    for (int32_t x = 0; x < image.width && image.left + x < screenWidth; ++x) {
      uint8_t i = row[x];
      uint32_t alpha = image.transparent && i == image.transparentIndex ? 0 : 0xFFu;
      out[image.left + x] = alpha << 24 | (uint32_t)palette[i][0] << 16 | (uint32_t)palette[i][1] << 8 | palette[i][2];
    }
  }
}

// Reads the blocks up to the trailer; fills `image` from the first image
// block. 0, or -1 for an unknown block or label, a file without trailer, or
// a first image that cannot be held.
int ReadBlocks(GifFile* f, uint8_t (*palette)[3], GifImage* image) {
  bool transparent = false;
  uint8_t transparentIndex = 0;
  for (;;) {
    uint8_t introducer = GifReadByte(f);
    if (introducer == 0x3B) return 0;
    if (introducer == 0x2C) {
      int32_t left = (int32_t)GifReadU16(f), top = (int32_t)GifReadU16(f);
      int32_t width = (int32_t)GifReadU16(f), height = (int32_t)GifReadU16(f);
      uint8_t packed = GifReadByte(f);
      uint32_t tableSize = (packed & 0x80) ? 2u << (packed & 7) : 0;
      bool first = image->indices == nullptr;
      if (first) {
        for (uint32_t i = 0; i < tableSize; ++i) GifReadBytes(f, palette[i], 3);
      } else {
        f->pos += (uint64_t)tableSize * 3;  // later tables change nothing
      }
      uint8_t minimum = GifReadByte(f);
      if (!first) {
        GifSkipSubBlocks(f);
        continue;
      }
      if (width < 1 || height < 1 || width > kImageSizeMax || height > kImageSizeMax) return -1;
      image->left = left, image->top = top, image->width = width, image->height = height;
      image->transparent = transparent, image->transparentIndex = transparentIndex;
      image->indices = (uint8_t*)AllocZeroedBlock((size_t)width * height);
      if (!image->indices) return -1;
      if (DecodeFirstImage(f, minimum, image->indices, width, height, (packed & 0x40) != 0) != 0) return -1;
      continue;
    }
    if (introducer != 0x21) return -1;
    uint8_t label = GifReadByte(f);
    switch (label) {
      case 0xF9: {  // graphic control: its fixed part is the first sub-block
        uint8_t n = GifReadByte(f);
        uint8_t fields[255] = {};
        GifReadBytes(f, fields, n);
        if (!image->indices) {
          transparent = (fields[0] & 1) != 0;
          transparentIndex = fields[3];
        }
        GifSkipSubBlocks(f);
        break;
      }
      case 0xFE:  // comment
      case 0x01:  // plain text: its fixed part is the first sub-block
      case 0xFF:  // application: likewise
        GifSkipSubBlocks(f);
        break;
      default:
        return -1;
    }
  }
}

}  // namespace

int DecodeGifImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  GifFile f{data, size, 6};  // signature and version are not checked
  int32_t screenWidth = (int32_t)GifReadU16(&f), screenHeight = (int32_t)GifReadU16(&f);
  uint8_t packed = GifReadByte(&f);
  f.pos += 2;  // background colour index, aspect ratio
  uint8_t palette[256][3] = {};
  if (packed & 0x80) {
    uint32_t tableSize = 2u << (packed & 7);
    for (uint32_t i = 0; i < tableSize; ++i) GifReadBytes(&f, palette[i], 3);
  }
  if (screenWidth > kImageSizeMax || screenHeight > kImageSizeMax) {
    ReportScriptErrorF(100091, 1, path);
    return -1;
  }
  if (screenWidth < 1 || screenHeight < 1) return -1;
  GifImage image{};
  int result = ReadBlocks(&f, palette, &image);
  // A file whose trailer comes before any image has nothing to show.
  if (result == 0 && !image.indices) result = -1;
  if (result == 0) {
    uint32_t* pixels = ProvideImageBuffer(r, screenWidth, screenHeight, path);
    if (!pixels) {
      result = -1;
    } else {
      if (image.transparent) r->hasTransparency = 1;
      GifExpandFrame(image, palette, pixels, screenWidth, screenHeight);
    }
  }
  FreeZeroedBlock(image.indices);
  return result;
}

int LoadGifImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodeGifImage(r, file->data, file->size, path);
}
