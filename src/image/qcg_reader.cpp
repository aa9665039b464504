// The QCG reader: the program's own image format, a 56-byte header and the
// image's 32-bit pixels in two consecutive parts, each stored raw, as a zlib
// stream, as a Snappy block or as a WebP image. With two or more drawing
// workers the two parts are decoded at the same time on workers 0 and 1;
// with one, here, one after the other.
//
// Both roads decode a part through the same function and fail the same way:
// a worker's job leaves its status in its record and the reader looks at
// both before it calls the load a success. Every size the header gives is
// checked (in 64 bits) against the pixel buffer and the file before any
// byte moves, and a part must decode to exactly its stated size, so part 2
// always starts where the header says.
#include <cstring>

#include "core/error_report.h"
#include "files/compression.h"
#include "files/file_locator.h"
#include "image/image_dlls.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "scene/drawing_workers.h"
#include "core/byte_order.h"

namespace {

constexpr uint32_t kQcgHeaderSize = 56;

// Job words of kinds 1000..1003 (the rest of 2..13 stays zero but for the
// image size).
constexpr int kWordPart1Size = 6, kWordPart1Stored = 7, kWordPart2Size = 8, kWordPart2Stored = 9;
constexpr int kWordWidth = 12, kWordHeight = 13, kWordPixels = 14, kWordFile = 15;
// Words past the kind's own parameters: the file's size (so a body never
// reads past it) and the body's status (0, or -1 when its part failed).
constexpr int kWordFileSize = 16, kWordStatus = 17;

// Decoding a part is far dearer per pixel than a blend (inflate and Snappy
// took about 17 ns a pixel under Wine, tools/bench_qcg, against a third of
// a nanosecond), so a QCG image reaches the workers' crossover at a
// sixteenth of the pixels: still well on the safe side.
constexpr int64_t kDecodeWeight = 16;

struct QcgHeader {
  uint8_t magic[4];
  uint32_t width, height, method;
  uint32_t part1Size, part1Stored, part2Size, part2Stored;
};

// The header fields; what a short file does not hold reads as zero.
QcgHeader ReadHeader(const uint8_t* data, uint32_t size) {
  uint8_t h[kQcgHeaderSize] = {};
  if (size > 0) std::memcpy(h, data, size < kQcgHeaderSize ? size : kQcgHeaderSize);
  QcgHeader q;
  std::memcpy(q.magic, h, 4);
  q.width = ReadU32(h + 4), q.height = ReadU32(h + 8), q.method = ReadU32(h + 16);
  q.part1Size = ReadU32(h + 32), q.part1Stored = ReadU32(h + 36);
  q.part2Size = ReadU32(h + 48), q.part2Stored = ReadU32(h + 52);
  return q;
}

// One part: `stored` bytes at file offset `from` decode to exactly `size`
// bytes at byte `at` of the pixel buffer. 0, or -1 when the part lies
// outside the file or the buffer, or its decoder refuses it or gives
// another size.
int DecodeQcgPart(uint32_t method, const uint8_t* file, uint32_t fileSize, uint64_t from, uint32_t stored,
                  uint8_t* pixels, uint64_t bufferBytes, uint64_t at, uint32_t size, int32_t width) {
  if (at + size > bufferBytes || from + stored > fileSize) return -1;
  if (size == 0) return 0;  // nothing of the image lives in this part
  const uint8_t* src = file + from;
  uint8_t* dst = pixels + at;
  uint32_t produced = size;
  switch (method) {
    case 0:
      if (from + size > fileSize) return -1;
      std::memcpy(dst, src, size);
      return 0;
    case 1:
      if (!g_ZlibUncompress || g_ZlibUncompress(dst, &produced, src, stored) != 0) return -1;
      return produced == size ? 0 : -1;
    case 2:
      if (!g_SnappyUncompress || g_SnappyUncompress(src, stored, dst, &produced) != 0) return -1;
      return produced == size ? 0 : -1;
    case 3: {
      if (!g_WebpAvailable || !g_KzWebpInfo || !g_KzWebpDecode) return -1;
      int32_t w = 0, h = 0;
      if (g_KzWebpInfo(src, stored, &w, &h) != 0) return -1;
      // Rows of the image's own width, no more of them than the part holds.
      if (w != width || h < 1 || (uint64_t)w * (uint64_t)h * 4 > size) return -1;
      return g_KzWebpDecode(src, (uint32_t*)dst, stored, w, h) == 0 ? 0 : -1;
    }
    default:
      return -1;
  }
}

// Part `part` (0 or 1) of the image described by a job record.
int DecodeJobPart(const WorkerJob& job, uint32_t method, int part) {
  const uint8_t* file = JobPtr<const uint8_t>(job, kWordFile);
  uint32_t fileSize = (uint32_t)job.word[kWordFileSize];
  uint32_t s1 = (uint32_t)job.word[kWordPart1Size], t1 = (uint32_t)job.word[kWordPart1Stored];
  uint32_t s2 = (uint32_t)job.word[kWordPart2Size], t2 = (uint32_t)job.word[kWordPart2Stored];
  int32_t width = JobInt(job, kWordWidth), height = JobInt(job, kWordHeight);
  uint64_t bufferBytes = (uint64_t)(uint32_t)width * (uint32_t)height * 4;
  uint8_t* pixels = JobPtr<uint8_t>(job, kWordPixels);
  if (part == 0) return DecodeQcgPart(method, file, fileSize, kQcgHeaderSize, t1, pixels, bufferBytes, 0, s1, width);
  return DecodeQcgPart(method, file, fileSize, (uint64_t)kQcgHeaderSize + t1, t2, pixels, bufferBytes, s1, s2, width);
}

// Worker 0 decodes part 1, worker 1 part 2; any other worker has no part.
void RunPlaneJob(int32_t worker, uint32_t method) {
  WorkerJob& job = g_WorkerJobs[worker];
  int status = worker < 2 ? DecodeJobPart(job, method, worker) : 0;
  SetJobInt(&job, kWordStatus, status);
}

struct QcgPost {
  const QcgHeader* header;
  uint32_t* pixels;
  const uint8_t* file;
  uint32_t fileSize;
};

void FillQcgJob(WorkerJob* job, int32_t, int32_t, void* context) {
  const QcgPost& p = *static_cast<const QcgPost*>(context);
  for (int k = 2; k <= 5; ++k) SetJobInt(job, k, 0);
  job->word[kWordPart1Size] = p.header->part1Size;
  job->word[kWordPart1Stored] = p.header->part1Stored;
  job->word[kWordPart2Size] = p.header->part2Size;
  job->word[kWordPart2Stored] = p.header->part2Stored;
  SetJobInt(job, 10, 0);
  SetJobInt(job, 11, 0);
  SetJobInt(job, kWordWidth, (int32_t)p.header->width);
  SetJobInt(job, kWordHeight, (int32_t)p.header->height);
  SetJobPtr(job, kWordPixels, p.pixels);
  SetJobPtr(job, kWordFile, p.file);
  job->word[kWordFileSize] = p.fileSize;
  // A body that never runs must not pass for one that succeeded.
  SetJobInt(job, kWordStatus, -1);
}

void RegisterQcgBodies() {
  static bool registered = false;
  if (registered) return;
  RegisterWorkerJobBody(kJobQcgSplitCopy, RunSplitCopyJob);
  RegisterWorkerJobBody(kJobQcgInflate, RunInflatePlaneJob);
  RegisterWorkerJobBody(kJobQcgSnappy, RunSnappyPlaneJob);
  RegisterWorkerJobBody(kJobQcgWebp, RunWebpPlaneJob);
  registered = true;
}

// The two parts on workers 0 and 1. The number of the first part that
// failed (1 or 2), or 0.
int DecodeOnWorkers(const QcgHeader& q, uint32_t* pixels, const uint8_t* file, uint32_t fileSize) {
  RegisterQcgBodies();
  QcgPost post{&q, pixels, file, fileSize};
  int64_t work = (int64_t)q.width * q.height * (q.method == 0 ? 1 : kDecodeWeight);
  if (PostWorkerJobs(kJobQcgSplitCopy + (int32_t)q.method, 2, FillQcgJob, &post, work) != 0) return 1;
  if (JobInt(g_WorkerJobs[0], kWordStatus) != 0) return 1;
  if (JobInt(g_WorkerJobs[1], kWordStatus) != 0) return 2;
  return 0;
}

// The same two parts here, part 2 only after part 1 succeeded.
int DecodeHere(const QcgHeader& q, uint32_t* pixels, const uint8_t* file, uint32_t fileSize) {
  uint64_t bufferBytes = (uint64_t)q.width * q.height * 4;
  uint8_t* bytes = (uint8_t*)pixels;
  if (DecodeQcgPart(q.method, file, fileSize, kQcgHeaderSize, q.part1Stored, bytes, bufferBytes, 0, q.part1Size,
                    (int32_t)q.width) != 0)
    return 1;
  if (DecodeQcgPart(q.method, file, fileSize, (uint64_t)kQcgHeaderSize + q.part1Stored, q.part2Stored, bytes,
                    bufferBytes, q.part1Size, q.part2Size, (int32_t)q.width) != 0)
    return 2;
  return 0;
}

}  // namespace

void RunSplitCopyJob(int32_t worker) { RunPlaneJob(worker, 0); }
void RunInflatePlaneJob(int32_t worker) { RunPlaneJob(worker, 1); }
void RunSnappyPlaneJob(int32_t worker) { RunPlaneJob(worker, 2); }
void RunWebpPlaneJob(int32_t worker) { RunPlaneJob(worker, 3); }

int DecodeQcgImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  QcgHeader q = ReadHeader(data, size);
  if (std::memcmp(q.magic, "QCG", 4) != 0) ShowMessageF("", "File Check Error.");
  // An empty side has no pixels to hold; the size error says so as it does
  // for a side that is too large.
  if (q.width > (uint32_t)kImageSizeMax || q.height > (uint32_t)kImageSizeMax || q.width == 0 || q.height == 0) {
    ReportScriptErrorF(100091, 1, path);
    return -1;
  }
  uint32_t* pixels = ProvideImageBuffer(r, (int32_t)q.width, (int32_t)q.height, path);
  if (!pixels) return -1;
  r->hasTransparency = 1;
  uint64_t bufferBytes = (uint64_t)q.width * q.height * 4;
  // Whatever no part writes (a method without a decoder, a failed part)
  // stays transparent black rather than old heap contents.
  std::memset(pixels, 0, (size_t)bufferBytes);

  if (q.method > 3) return 0;  // no decoder: the buffer stays as it is
  bool workers = DrawingWorkerCount() >= 2;
  if (q.method == 0) {
    // The raw pixels follow the header whole, whatever the part sizes say.
    if (kQcgHeaderSize + bufferBytes > size) {
      ShowMessageF("", "File Check Error.");
      return -1;
    }
    bool split = (uint64_t)q.part1Size + q.part2Size == bufferBytes && q.part1Stored == q.part1Size &&
                 q.part2Stored == q.part2Size;
    // Only sizes that describe exactly these bytes are handed to the
    // workers; any others are copied here as one block.
    if (workers && split) return DecodeOnWorkers(q, pixels, data, size) == 0 ? 0 : -1;
    std::memcpy(pixels, data + kQcgHeaderSize, (size_t)bufferBytes);
    return 0;
  }
  int failed = workers ? DecodeOnWorkers(q, pixels, data, size) : DecodeHere(q, pixels, data, size);
  if (failed == 1) {
    ShowMessageF(nullptr, "Uncompress Status Error 1.");
    return -1;
  }
  if (failed == 2) {
    ShowMessageF(nullptr, "Uncompress Status Error 2.");
    return -1;
  }
  return 0;
}

int LoadQcgImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodeQcgImage(r, file->data, file->size, path);
}
