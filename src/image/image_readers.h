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
// QCG, the program's own format: two parts raw, zlib, Snappy or WebP,
// decoded on drawing workers 0 and 1 when two or more run; 0 or -1 (a part
// that fails shows "Uncompress Status Error 1." or "... 2." on either road).
int DecodeQcgImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);
// GIF: the first image on a canvas of the logical screen's size; 0 or -1
// (the dispatcher adds 100215).
int DecodeGifImage(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);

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
int LoadQcgImage(LocatedFile* file, LayerImage* record, const char* path);
int LoadGifImage(LocatedFile* file, LayerImage* record, const char* path);

// The QCG part bodies of the drawing workers (job kinds 1000..1003): worker
// 0 decodes part 1, worker 1 part 2; each leaves its status in its record.
void RunSplitCopyJob(int32_t worker);
void RunInflatePlaneJob(int32_t worker);
void RunSnappyPlaneJob(int32_t worker);
void RunWebpPlaneJob(int32_t worker);
