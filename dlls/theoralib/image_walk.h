// TheoraLib's reading of a movie image without copying it: the image is
// read through the engine's read callback a chunk at a time, and every
// packet of every logical Ogg stream is handed on as the spans of the image
// that hold it (one span per page it lies on). The library keeps only where
// its packets are and reads each again when it decodes it, so that a movie
// costs the library little beyond the image the engine already holds.
// Growth goes through malloc and reports a shortage as a result, never by
// throwing.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "media/theora_library.h"

// A growable array of plain records (T copied bytewise).
template <class T>
struct Table {
  T* items = nullptr;
  uint32_t count = 0, capacity = 0;
};

template <class T>
bool Reserve(Table<T>* t, uint32_t want) {
  if (want <= t->capacity) return true;
  uint64_t grown = t->capacity ? (uint64_t)t->capacity * 2 : 64;
  if (grown < want) grown = want;
  if (grown > 0x7FFFFFFFu / sizeof(T)) grown = want;
  if ((uint64_t)grown * sizeof(T) > 0x7FFFFFFFu) return false;
  T* items = (T*)std::realloc(t->items, (size_t)grown * sizeof(T));
  if (!items) return false;
  t->items = items;
  t->capacity = (uint32_t)grown;
  return true;
}

template <class T>
bool Push(Table<T>* t, const T& value) {
  if (t->count == 0xFFFFFFFFu || !Reserve(t, t->count + 1)) return false;
  t->items[t->count++] = value;
  return true;
}

template <class T>
void Release(Table<T>* t) {
  std::free(t->items);
  *t = Table<T>{};
}

struct ImageSource {
  void* image = nullptr;
  TheoraReadFn read = nullptr;
  uint32_t size = 0;
};

// Bytes [offset, offset + size) of the image.
struct Span {
  uint32_t offset, size;
};

struct PacketView {
  int serial;
  bool first;  // the stream's first packet (its page began the stream)
  bool last;   // the packet ends a page that ends the stream
  int64_t granule;  // the page's granule position for the packet that ends last on it, else -1
  const Span* spans;
  uint32_t spanCount;
  uint32_t size;
};

// Takes one packet; false stops the walk.
typedef bool (*PacketFn)(void* context, const PacketView& packet);

// The source over the engine's callbacks; false when there is no image.
bool OpenSource(ImageSource* source, void* image, TheoraReadFn read, TheoraSizeFn size);
// Walks the pages of the image (each checked by its checksum) in order and
// hands every packet of every stream that began on a page seen to fn. A
// page missing from a stream loses the packet it cut. False when memory ran
// short, true otherwise (also when fn stopped the walk).
bool WalkImage(const ImageSource& source, PacketFn fn, void* context);
// The packet's bytes, contiguous, into buffer (grown as needed, never left
// null on success); false when the image cannot give them or memory runs
// short.
bool GatherPacket(const ImageSource& source, const Span* spans, uint32_t count, uint32_t size, Table<uint8_t>* buffer);
// Bytes of the image; false when the read callback gives fewer.
bool ReadSource(const ImageSource& source, uint32_t offset, void* destination, uint32_t count);
