// Image sets: one data file of many frames, each a scrambled JPEG colour
// part with an optional greyscale JPEG mask part behind it. A layer keeps
// the whole file in memory (its record's image-set attachment) and shows
// any frame on request; three script commands load, release and query it.
//
// File layout (unsigned 32-bit little-endian numbers): 8 free bytes, the
// frame count n at 8, the mask flag at 12, three numbers for the info
// command at 16, 20 and 24, 4 free bytes, then n frame offsets at 32, n
// colour-part sizes at 32 + 4n and n mask-part sizes at 32 + 8n. Each part
// is stored XOR-ed with the key byte ((p mod 16) + kImageSetKey) at its
// position p; the mask part starts right behind its colour part.
#pragma once
#include <cstddef>
#include <cstdint>
#include "scene/layer_image.h"

struct ObjectNode;
struct LayerImage;

constexpr int kImageSetLoadSlot = 109;
constexpr int kImageSetReleaseSlot = 110;
constexpr int kImageSetInfoSlot = 111;

// The scrambling constant: every writer of image-set files uses this one.
constexpr uint8_t kImageSetKey = 0x5A;
constexpr uint32_t kImageSetHeaderSize = 32;

// The same XOR scrambles and unscrambles one part.
void ScrambleImageSetPart(uint8_t* part, uint32_t size);

// True when the header, the three tables and every frame's two parts lie
// inside size bytes (in 64-bit arithmetic) and no part reaches into the
// header or the tables, so that unscrambling in place touches nothing else.
bool ImageSetLayoutFits(const uint8_t* data, uint32_t size);

// Allocation of the descriptor (calloc); tests make it fail.
extern void* (*g_ImageSetAllocate)(size_t count, size_t size);

// Takes over data (malloc'd, size bytes) as the record's new set: checks
// the layout (refused: 104010 with the name), releases the old attachment,
// makes the descriptor (failure: 100010) and unscrambles every part. On any
// failure the data is freed and -1 returned; otherwise 0.
int AttachImageSetData(LayerImage* record, uint8_t* data, uint32_t size, const char* name);
// Finds the file in the four sources (not found: 104060 then 104010; a
// search error: 104010 or 901040, then 104010; a failed read: 104010) and
// attaches it to the node's record. 0 or -1.
int LoadImageSetData(ObjectNode* node, const char* name);
// Decodes frame (clamped to the set) into the node's layer: the colour part,
// then the mask part when the set has masks and the colour part decoded.
// Nothing happens without a set or frames.
void ShowImageSetFrame(ObjectNode* node, int64_t frame);

// The decoders, over one libjpeg decompressor kept between frames.
// Colour: 0, -1 no buffer for a new size, -2 a libjpeg error or a colour
// space other than grey, RGB or YCbCr, -3 a frame side above the size limit
// (100091). A frame of another size than the layer gives the layer that
// size first. The mask arguments are not used here.
int DecodeImageSetColour(const uint8_t* colour, const uint8_t* mask, uint32_t colourSize, uint32_t maskSize,
                         ObjectNode* node);
// Mask: a greyscale part of exactly the layer's size writes the alpha bytes
// row by row (0); any other part is ignored (1); -2 a libjpeg error (rows
// written so far stay).
int DecodeImageSetMask(const uint8_t* mask, uint32_t maskSize, ObjectNode* node);
// Destroys the kept decompressor (the next decode makes a new one).
void ReleaseImageSetDecoder();
// How many times the decompressor was made (tests watch the rebuild).
uint32_t ImageSetDecoderBuilds();

// Command handlers: 0 go on, -1 end the thread's turn.
int CmdImageSetLoad();
int CmdImageSetRelease();
int CmdImageSetInfo();
