// The image writers: a layer's pixels and size saved as a 24-bit BMP (our
// own encoder), a PNG (KZPNG.DLL's writer entry), a baseline JPEG (libjpeg)
// or a WebP file (KZWBP.DLL's encoder), each through image_file_out.h so
// that a failed save leaves no half file. The encoders that work in memory
// are offered on their own for the tests.
#pragma once
#include <cstddef>
#include <cstdint>

struct LayerImage;

// Save formats in the order of the file command's format arguments.
enum SaveFormat { kSaveBmp = 0, kSavePng = 1, kSaveJpeg = 2, kSaveWebp = 3, kSaveFormatCount = 4 };

// Writers: (record, path, quality) -> 0 on success, non-zero on failure.
typedef int (*ImageWriterFn)(const LayerImage* record, const char* path, int quality);

struct SaveFormatRow {
  const char* extension;
  ImageWriterFn writer;
  int32_t defaultQuality;
  int32_t low, high;  // the quality is clamped into low..high
};
extern const SaveFormatRow kSaveFormats[kSaveFormatCount];

// The quality a writer of format gets: the default when none is given, else
// the value clamped to the format's range (BMP takes none: 0).
int32_t SaveQuality(int format, bool given, int64_t value);

constexpr int32_t kBmpHeaderBytes = 54;
// WebP quality that asks the encoder for a lossless file (passed as -1).
constexpr int32_t kWebpLosslessQuality = 101;

// Every buffer the writers allocate comes from here (malloc in the program;
// tests make it fail) and goes back with free().
extern void* (*g_ImageWriterAlloc)(size_t size);

// In-memory encoders: 0 with *out (free() it) and *size, or non-zero with
// *out null: -1 no memory or a record without a usable size, -2 a libjpeg
// error (JPEG) or an encoder failure (WebP). A record without pixels is
// written as its blank image (every pixel kTransparentPixel).
int EncodeBmpImage(const LayerImage* record, uint8_t** out, size_t* size);
int EncodeJpegImage(const LayerImage* record, int quality, uint8_t** out, size_t* size);
int EncodeWebpImage(const LayerImage* record, int quality, uint8_t** out, size_t* size);

int SaveBmpImage(const LayerImage* record, const char* path, int quality);
int SavePngImage(const LayerImage* record, const char* path, int quality);
int SaveJpegImage(const LayerImage* record, const char* path, int quality);
int SaveWebpImage(const LayerImage* record, const char* path, int quality);
