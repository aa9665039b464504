// The image readers over a file already in memory. Each fills the record's
// pixels (32-bit 0xAARRGGBB, rows top-down) and size, reports its own
// numbered errors and returns 0 on success. None reads outside
// data[0..size); the caller keeps the bytes and frees them.
#pragma once
#include <cstdint>

struct LayerImage;

// BMP: 1, 4, 8, 24 and 32 bits per pixel (32 with bit fields), bottom-up
// rows; 0 or -1.
int DecodeBmpImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);
// JPEG through libjpeg: RGB/YCbCr and greyscale; 0, -2 libjpeg error or
// colour space refused (CMYK, YCCK), -3 size or allocation failure.
int DecodeJpegImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);
// PNG through KZPNG.DLL; 0 or -1.
int DecodePngImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);
// WebP through KZWBP.DLL; 0 or -1.
int DecodeWebpImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);

// Readers by type (the dispatch table's entries); each reads the file by
// its source kind into file->data and decodes it; the dispatcher frees the
// bytes.
struct LocatedFile;
int ReadBmpImage(LocatedFile* file, LayerImage* record, const char* path);
int ReadPngImage(LocatedFile* file, LayerImage* record, const char* path);
int ReadJpegImage(LocatedFile* file, LayerImage* record, const char* path);
int ReadWebpImage(LocatedFile* file, LayerImage* record, const char* path);
int ReadPsdImage(LocatedFile* file, LayerImage* record, const char* path);
int ReadEmoteData(LocatedFile* file, LayerImage* record, const char* path);
// Types whose readers are not in this program yet (GIF, QCG): they fail,
// so the load reports as the dispatch table says.
int ReadUnbuiltImage(LocatedFile* file, LayerImage* record, const char* path);
