// TheoraLib.dll: Ogg Theora movie decoding (theoralib_m_*) and the movie's
// Vorbis sound (theoralib_w_*) over libtheora, libogg and libvorbis, for the
// engine's Theora movies. Plain C++ without Win32: the DLL exports these
// functions by name; the native build links the same code as a static
// library for the tests and the fuzz target.
//
// Loading walks the movie once through the engine's read and size callbacks
// (image_walk.h) and keeps where every video packet of the first Theora
// stream lies (and of the Theora streams chained after it, each with its
// own headers and picture size); a packet is read again through the
// callback when it is decoded. Frames are counted in the engine's units:
// frame N is the picture due N/30 s into the movie, whatever the movie's
// own rate, and the total is the movie's length in those units. A picture
// is decoded forward from the one last decoded, or from the nearest key
// frame at or before it when that is further on; a picture behind the last
// one restarts at its key frame. It goes out as 32-bit pixels (bytes B, G,
// R, 0xFF) through the row callback, top row first once the vertical flip
// is on (theoralib_m_setvrevers with 1), bottom row first otherwise, as a
// bottom-up bitmap has it.
//
// The sound: once a movie decoder has shown its first picture, the first
// Vorbis stream loaded from the same image plays through the library's own
// sound output (sound_out.h) until its decoder is freed, and
// theoralib_w_nowsample tells the sample the listener has reached.
//
// No entry point lets an exception or a shortage of memory leave it: a load
// that cannot finish answers the failure result.
#include "media/theora_library.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "dlls/theoralib/image_walk.h"
#include "dlls/theoralib/sound_out.h"

// The DLL's exports come from theoralib.def.
#define THEORALIB_EXPORT extern "C"

namespace {

// A movie larger than this on either side is taken for damaged data: the
// engine's layers are no larger.
constexpr uint32_t kMaxSide = 8192;
// The coded frame may pass the picture (rounded up to whole 16-pixel
// blocks) by this much on either side; more is not a movie an encoder
// writes, and decoding it costs time for pixels never shown.
constexpr uint32_t kFrameMargin = 32;
constexpr int kMaxHandles = 64;
// The engine's movie clock: frames a second.
constexpr uint64_t kEngineRate = 30;

// One Theora stream of the movie (a chained movie has several in turn).
struct Chain {
  th_info info;
  th_comment comment;
  th_setup_info* setup;
  uint32_t firstPacket, packetCount;
  uint32_t engineStart, engineFrames;  // in the engine's frames
};

struct VideoPacket {
  uint32_t chain;
  uint32_t firstSpan, spanCount, size;
  int32_t key;  // the packet of the last key frame at or before this one in its chain, or -1
};

struct Movie {
  Table<Chain> chains;
  Table<VideoPacket> packets;
  Table<Span> spans;
  Table<uint8_t> scratch;  // the packet being decoded
  ImageSource source;
  th_dec_ctx* decoder = nullptr;
  int32_t decoderChain = -1;
  bool hasPicture = false;  // the decoder has decoded a picture since it started
  int32_t current = -1;  // the packet the decoder last decoded
  int32_t failed = -1;   // a packet that would not decode from the decoder's present state
  int32_t shown = -1;    // the packet whose picture the frame buffer holds
  int32_t shownFrame = -1;  // the engine's frame that asked for it last
  uint32_t totalFrames = 0;  // in the engine's frames
  int32_t handle = 0;
  int32_t topDown = 0;
  int32_t ppLevel = 0;
  TheoraRowFn row = nullptr;
  TheoraResizeFn resize = nullptr;
  uint8_t* frameBuffer = nullptr;
  const void* image = nullptr;  // the engine's image the movie came from
  int32_t reportedWidth = -1, reportedHeight = -1;
  bool loaded = false;
};

struct AudioPacket {
  uint32_t firstSpan, spanCount, size;
};

struct Audio {
  bool loaded = false, started = false;
  const void* image = nullptr;
  ImageSource source;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  Table<AudioPacket> packets;
  Table<Span> spans;
  Table<uint8_t> scratch;
  uint32_t next = 0;    // next packet to feed
  int64_t position = 0; // sample frames handed out
  int64_t total = 0;    // sample frames by the stream's last granule position
  SoundOut* out = nullptr;  // playing since its movie's first picture
  bool played = false;      // the output was tried (it starts once)
  std::mutex decodeLock;    // the output's thread decodes too
};

std::mutex g_handleLock;
Movie* g_movies[kMaxHandles];
Audio* g_audio[kMaxHandles];

Movie* MovieOf(int32_t h) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  return h >= 1 && h <= kMaxHandles ? g_movies[h - 1] : nullptr;
}
Audio* AudioOf(int32_t h) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  return h >= 1 && h <= kMaxHandles ? g_audio[h - 1] : nullptr;
}

// Runs an entry's work; whatever it throws becomes the entry's failure.
template <class Fn>
int32_t Guarded(int32_t failure, Fn fn) {
  try {
    return fn();
  } catch (...) {
    return failure;
  }
}

int32_t Saturate(double v) { return v >= 2147483647.0 ? 0x7FFFFFFF : v <= 0 ? 0 : (int32_t)v; }

void FreeChains(Movie* m) {
  for (uint32_t i = 0; i < m->chains.count; ++i) {
    Chain& c = m->chains.items[i];
    th_setup_free(c.setup);
    th_info_clear(&c.info);
    th_comment_clear(&c.comment);
  }
  Release(&m->chains);
}

void ResetMovie(Movie* m) {
  if (m->decoder) th_decode_free(m->decoder);
  m->decoder = nullptr;
  m->decoderChain = -1;
  m->hasPicture = false;
  FreeChains(m);
  Release(&m->packets);
  Release(&m->spans);
  Release(&m->scratch);
  m->source = ImageSource{};
  m->current = m->failed = m->shown = m->shownFrame = -1;
  m->totalFrames = 0;
  m->row = nullptr;
  m->resize = nullptr;
  m->frameBuffer = nullptr;
  m->image = nullptr;
  m->reportedWidth = m->reportedHeight = -1;
  m->loaded = false;
}

bool SaneInfo(const th_info& info) {
  auto fits = [](uint32_t frame, uint32_t picture) {
    return frame <= kMaxSide && picture >= 1 && frame <= ((picture + 15) & ~15u) + kFrameMargin;
  };
  return fits(info.frame_width, info.pic_width) && fits(info.frame_height, info.pic_height) &&
         info.pic_x + info.pic_width <= info.frame_width && info.pic_y + info.pic_height <= info.frame_height &&
         info.fps_numerator >= 1 && info.fps_denominator >= 1;
}

// Where a movie's parse stands while its packets are walked.
struct Pending {
  int serial;
  th_info info;
  th_comment comment;
  th_setup_info* setup;
  bool done;  // headers complete: packets now belong to chain `chain`
  uint32_t chain;
};

struct MovieWalk {
  Movie* m;
  Table<Pending> pending;  // Theora streams seen (not all become chains)
  Table<int> others;       // serials known not to be Theora
  int active = -1;         // serial of the stream that feeds frames
  bool activeEnded = true;
  bool shortOfMemory = false;
};

bool Known(const Table<int>& serials, int serial) {
  for (uint32_t i = 0; i < serials.count; ++i)
    if (serials.items[i] == serial) return true;
  return false;
}

// Collects the video packets: the first Theora stream, and each Theora
// stream that begins after the one before it has ended (a chained movie).
bool TakeVideoPacket(void* context, const PacketView& p) {
  MovieWalk& w = *(MovieWalk*)context;
  Movie* m = w.m;
  auto out = [&w]() {
    w.shortOfMemory = true;
    return false;
  };
  if (Known(w.others, p.serial)) return true;
  Pending* q = nullptr;
  for (uint32_t i = 0; i < w.pending.count; ++i)
    if (w.pending.items[i].serial == p.serial) q = &w.pending.items[i];
  if (!q) {
    if (!p.first || !w.activeEnded) return Push(&w.others, p.serial) || out();
    if (!Push(&w.pending, Pending{p.serial, {}, {}, nullptr, false, 0})) return out();
    q = &w.pending.items[w.pending.count - 1];
    th_info_init(&q->info);
    th_comment_init(&q->comment);
  }
  if (!q->done) {
    if (!GatherPacket(m->source, p.spans, p.spanCount, p.size, &m->scratch)) return out();
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = m->scratch.items;
    op.bytes = (long)p.size;
    op.b_o_s = p.first ? 1 : 0;
    op.e_o_s = p.last ? 1 : 0;
    op.granulepos = p.granule;
    int r = th_decode_headerin(&q->info, &q->comment, &q->setup, &op);
    if (r > 0) return true;
    if (r < 0 || !q->setup || !SaneInfo(q->info)) {
      // Not Theora, or headers that cannot be used: the stream is ignored.
      return Push(&w.others, p.serial) || out();
    }
    if (!Push(&m->chains, Chain{q->info, q->comment, q->setup, m->packets.count, 0, 0, 0})) return out();
    q->done = true;
    q->chain = m->chains.count - 1;
    // The chain owns them now.
    q->setup = nullptr;
    th_info_init(&q->info);
    th_comment_init(&q->comment);
    w.active = p.serial;
    w.activeEnded = false;
  }
  if (p.serial != w.active) return true;
  if (p.last) w.activeEnded = true;
  if (m->packets.count >= 0x7FFFFFFF) return false;
  uint8_t kind = 0;
  if (p.size > 0 && !ReadSource(m->source, p.spans[0].offset, &kind, 1)) return false;
  VideoPacket v{q->chain, m->spans.count, p.spanCount, p.size, -1};
  for (uint32_t i = 0; i < p.spanCount; ++i)
    if (!Push(&m->spans, p.spans[i])) return out();
  // A data packet whose second bit is clear holds a key frame.
  bool key = p.size > 0 && (kind & 0xC0) == 0;
  int32_t index = (int32_t)m->packets.count;
  if (key) v.key = index;
  else if (index > 0 && m->packets.items[index - 1].chain == v.chain) v.key = m->packets.items[index - 1].key;
  return Push(&m->packets, v) || out();
}

// Each chain's place on the engine's clock: a chain of n pictures at a/b
// a second lasts ⌈n·b·30/a⌉ engine frames.
void TimeChains(Movie* m) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < m->chains.count; ++i) {
    Chain& c = m->chains.items[i];
    c.packetCount = (i + 1 < m->chains.count ? m->chains.items[i + 1].firstPacket : m->packets.count) - c.firstPacket;
    uint64_t nb = (uint64_t)c.packetCount * c.info.fps_denominator;  // below 2^63
    uint64_t frames = nb > UINT64_MAX / kEngineRate ? UINT64_MAX / 2
                                                    : (nb * kEngineRate + c.info.fps_numerator - 1) / c.info.fps_numerator;
    if (frames > 0x7FFFFFFFu - at) frames = 0x7FFFFFFFu - at;
    c.engineStart = (uint32_t)at;
    c.engineFrames = (uint32_t)frames;
    at += frames;
  }
  m->totalFrames = (uint32_t)at;
}

int32_t LoadMovie(Movie* m, void* image, TheoraReadFn read, TheoraSizeFn size, void* frameBuffer, TheoraRowFn row,
                  TheoraResizeFn resize, int32_t flags) {
  ResetMovie(m);
  if (flags != 0 || !OpenSource(&m->source, image, read, size)) return 0;
  MovieWalk w;
  w.m = m;
  bool walked = WalkImage(m->source, TakeVideoPacket, &w);
  for (uint32_t i = 0; i < w.pending.count; ++i) {
    Pending& q = w.pending.items[i];
    if (q.setup) th_setup_free(q.setup);
    th_info_clear(&q.info);
    th_comment_clear(&q.comment);
  }
  Release(&w.pending);
  Release(&w.others);
  if (!walked || w.shortOfMemory || m->chains.count == 0) {
    ResetMovie(m);
    return 0;
  }
  TimeChains(m);
  m->row = row;
  m->resize = resize;
  m->frameBuffer = (uint8_t*)frameBuffer;
  m->image = image;
  m->loaded = true;
  const th_info& first = m->chains.items[0].info;
  if (resize && resize(m->handle, (int32_t)first.pic_width, (int32_t)first.pic_height) == 0) {
    m->reportedWidth = (int32_t)first.pic_width;
    m->reportedHeight = (int32_t)first.pic_height;
  }
  return 1;
}

// BT.601 studio-range Y'CbCr to RGB in integer steps of 1/256, by table:
// the picture is converted whole on every picture shown.
struct ColourTables {
  int32_t y[256], bu[256], gu[256], gv[256], rv[256];
  uint8_t clamp[1024];  // (sum >> 8) + 384, held to 0..255
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      y[i] = 298 * (i - 16) + 128;
      bu[i] = 516 * (i - 128);
      gu[i] = -100 * (i - 128);
      gv[i] = -208 * (i - 128);
      rv[i] = 409 * (i - 128);
    }
    for (int i = 0; i < 1024; ++i) clamp[i] = (uint8_t)(i < 384 ? 0 : i > 384 + 255 ? 255 : i - 384);
  }
};
const ColourTables g_colour;

// The decoded picture into the engine's rows (bytes B, G, R, 0xFF).
bool PutPicture(Movie* m, const Chain& chain) {
  th_ycbcr_buffer planes;
  if (th_decode_ycbcr_out(m->decoder, planes) != 0) return false;
  const th_info& info = chain.info;
  int32_t width = (int32_t)info.pic_width, height = (int32_t)info.pic_height;
  if (width != m->reportedWidth || height != m->reportedHeight) {
    if (!m->resize || m->resize(m->handle, width, height) != 0) return false;
    m->reportedWidth = width;
    m->reportedHeight = height;
  }
  int xdec = info.pixel_fmt == TH_PF_444 ? 0 : 1;
  int ydec = info.pixel_fmt == TH_PF_420 ? 1 : 0;
  for (int32_t y = 0; y < height; ++y) {
    int32_t out = m->topDown ? y : height - 1 - y;
    uint8_t* row = m->row ? m->row(m->handle, out)
                          : m->frameBuffer ? m->frameBuffer + (size_t)out * (size_t)width * 4 : nullptr;
    if (!row) return false;
    int32_t fy = (int32_t)info.pic_y + y;
    const uint8_t* py = planes[0].data + (ptrdiff_t)fy * planes[0].stride;
    const uint8_t* pb = planes[1].data + (ptrdiff_t)(fy >> ydec) * planes[1].stride;
    const uint8_t* pr = planes[2].data + (ptrdiff_t)(fy >> ydec) * planes[2].stride;
    const ColourTables& t = g_colour;
    const uint8_t* clamp = t.clamp + 384;
    for (int32_t x = 0; x < width; ++x) {
      int32_t fx = (int32_t)info.pic_x + x;
      int c = t.y[py[fx]], u = pb[fx >> xdec], v = pr[fx >> xdec];
      row[4 * x + 0] = clamp[(c + t.bu[u]) >> 8];
      row[4 * x + 1] = clamp[(c + t.gu[u] + t.gv[v]) >> 8];
      row[4 * x + 2] = clamp[(c + t.rv[v]) >> 8];
      row[4 * x + 3] = 0xFF;
    }
  }
  return true;
}

bool StartDecoder(Movie* m, uint32_t chain) {
  if (m->decoder) th_decode_free(m->decoder);
  Chain& c = m->chains.items[chain];
  m->decoder = th_decode_alloc(&c.info, c.setup);
  m->decoderChain = m->decoder ? (int32_t)chain : -1;
  m->current = m->failed = -1;
  m->hasPicture = false;
  if (!m->decoder) return false;
  int level = m->ppLevel, most = 0;
  if (level > 0 && th_decode_ctl(m->decoder, TH_DECCTL_GET_PPLEVEL_MAX, &most, sizeof most) == 0) {
    if (level > most) level = most;
    th_decode_ctl(m->decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
  }
  return true;
}

// Feeds one packet; true when the decoder now holds its picture.
bool FeedPacket(Movie* m, int32_t index) {
  const VideoPacket& v = m->packets.items[index];
  if (!GatherPacket(m->source, m->spans.items + v.firstSpan, v.spanCount, v.size, &m->scratch)) return false;
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = m->scratch.items;
  op.bytes = (long)v.size;
  op.packetno = (ogg_int64_t)index + 3;
  op.granulepos = -1;
  int r = th_decode_packetin(m->decoder, &op, nullptr);
  if (r == 0) m->hasPicture = true;
  // A repeated picture is only one once there was a picture to repeat.
  return r == 0 || (r == TH_DUPFRAME && m->hasPicture);
}

// Decodes packet `frame` into the frame buffer.
bool DecodePacket(Movie* m, int32_t frame) {
  const VideoPacket& target = m->packets.items[frame];
  const uint32_t chain = target.chain;
  bool sameRun = m->decoderChain == (int32_t)chain && m->current >= 0 && m->current <= frame &&
                 m->packets.items[m->current].chain == chain;
  if (frame == m->failed && m->decoderChain == (int32_t)chain) return false;  // tried before, in vain
  // Where to start: on from the packet last decoded, unless a key frame
  // lies between, or the packet is behind (or in another chain).
  int32_t from;
  if (sameRun && m->current == frame) from = frame + 1;  // decoded, never put out
  else if (sameRun && (target.key < 0 || target.key <= m->current)) from = m->current + 1;
  else {
    if (m->decoderChain != (int32_t)chain && !StartDecoder(m, chain)) return false;
    if (target.key >= 0) from = target.key;
    else  // the chain's key frame was lost: from its first packet that is left
      from = (int32_t)m->chains.items[chain].firstPacket;
  }
  for (int32_t i = from; i <= frame; ++i) {
    if (FeedPacket(m, i)) {
      m->current = i;
      continue;
    }
    // The decoder's state no longer follows the packets: the next picture
    // asked for starts again from its key frame.
    m->current = -1;
    if (i == frame) {
      m->failed = frame;
      return false;
    }
  }
  m->failed = -1;
  // Rows about to be written no longer hold the picture shown.
  m->shown = -1;
  if (!PutPicture(m, m->chains.items[chain])) return false;
  m->shown = frame;
  return true;
}

// Frame N of the engine's clock: the picture due N/30 s into the movie.
int32_t DecodeFrame(Movie* m, int32_t frame) {
  if (!m->loaded || frame < 0 || (uint32_t)frame >= m->totalFrames) return 0;
  uint32_t c = 0;
  while (c + 1 < m->chains.count && (uint32_t)frame >= m->chains.items[c + 1].engineStart) ++c;
  const Chain& chain = m->chains.items[c];
  if (chain.packetCount == 0) return 0;
  uint64_t local = (uint64_t)frame - chain.engineStart;
  uint64_t picture = local * chain.info.fps_numerator / (kEngineRate * chain.info.fps_denominator);
  if (picture >= chain.packetCount) picture = chain.packetCount - 1;
  int32_t index = (int32_t)(chain.firstPacket + picture);
  // The engine's buffer still holds this picture.
  if (index != m->shown && !DecodePacket(m, index)) return 0;
  m->shownFrame = frame;
  return 1;
}

void ClearAudio(Audio* a) {
  // The output's thread stops before the decoder it reads goes.
  if (a->out) CloseSoundOut(a->out);
  a->out = nullptr;
  a->played = false;
  if (a->started) {
    vorbis_block_clear(&a->block);
    vorbis_dsp_clear(&a->dsp);
  }
  if (a->loaded) {
    vorbis_comment_clear(&a->comment);
    vorbis_info_clear(&a->info);
  }
  a->loaded = a->started = false;
  a->image = nullptr;
  a->source = ImageSource{};
  Release(&a->packets);
  Release(&a->spans);
  Release(&a->scratch);
  a->next = 0;
  a->position = a->total = 0;
}

struct AudioWalk {
  Audio* a;
  int stream = 0, headers = 0;
  bool found = false, broken = false;
  Table<int> others;
};

bool TakeAudioPacket(void* context, const PacketView& p) {
  AudioWalk& w = *(AudioWalk*)context;
  Audio* a = w.a;
  if (w.found && p.serial != w.stream) return true;
  if (!w.found && Known(w.others, p.serial)) return true;
  if (!w.found || w.headers < 3) {
    if (!GatherPacket(a->source, p.spans, p.spanCount, p.size, &a->scratch)) return !(w.broken = true);
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = a->scratch.items;
    op.bytes = (long)p.size;
    op.b_o_s = p.first ? 1 : 0;
    op.e_o_s = p.last ? 1 : 0;
    op.granulepos = p.granule;
    if (!w.found) {
      if (!p.first || vorbis_synthesis_idheader(&op) != 1) return Push(&w.others, p.serial) || !(w.broken = true);
      w.found = true;
      w.stream = p.serial;
    }
    if (vorbis_synthesis_headerin(&a->info, &a->comment, &op) != 0) return false;
    ++w.headers;
    return true;
  }
  if (p.size == 0) return true;
  if (!Push(&a->packets, AudioPacket{a->spans.count, p.spanCount, p.size})) return !(w.broken = true);
  for (uint32_t i = 0; i < p.spanCount; ++i)
    if (!Push(&a->spans, p.spans[i])) return !(w.broken = true);
  if (p.granule > a->total) a->total = p.granule;
  return true;
}

int32_t LoadAudio(Audio* a, void* image, TheoraReadFn read, TheoraSizeFn size) {
  ClearAudio(a);
  if (!OpenSource(&a->source, image, read, size)) return 0;
  vorbis_info_init(&a->info);
  vorbis_comment_init(&a->comment);
  a->loaded = true;
  AudioWalk w;
  w.a = a;
  bool walked = WalkImage(a->source, TakeAudioPacket, &w);
  Release(&w.others);
  if (!walked || w.broken || w.headers < 3 || a->info.channels < 1 || a->info.rate < 1 ||
      vorbis_synthesis_init(&a->dsp, &a->info) != 0) {
    ClearAudio(a);
    return 0;
  }
  if (vorbis_block_init(&a->dsp, &a->block) != 0) {
    vorbis_dsp_clear(&a->dsp);
    ClearAudio(a);
    return 0;
  }
  Release(&a->scratch);
  a->started = true;
  a->image = image;
  return 1;
}

int32_t DecodeSamples(Audio* a, int16_t* out, int32_t frames) {
  int32_t done = 0;
  const int channels = a->info.channels;
  while (done < frames) {
    float** pcm;
    int ready = vorbis_synthesis_pcmout(&a->dsp, &pcm);
    if (ready > 0) {
      int take = ready < frames - done ? ready : frames - done;
      for (int i = 0; i < take; ++i)
        for (int c = 0; c < channels; ++c) {
          float v = pcm[c][i] * 32767.0f;
          out[(size_t)(done + i) * channels + c] = (int16_t)(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : (int)v);
        }
      vorbis_synthesis_read(&a->dsp, take);
      done += take;
      continue;
    }
    if (a->next >= a->packets.count) break;
    const AudioPacket& p = a->packets.items[a->next];
    uint32_t number = a->next++;
    if (!GatherPacket(a->source, a->spans.items + p.firstSpan, p.spanCount, p.size, &a->scratch)) continue;
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = a->scratch.items;
    op.bytes = (long)p.size;
    op.packetno = (ogg_int64_t)number + 3;
    op.granulepos = -1;
    if (vorbis_synthesis(&a->block, &op) == 0) vorbis_synthesis_blockin(&a->dsp, &a->block);
  }
  a->position += done;
  return done;
}

int32_t FillOutput(void* context, int16_t* out, int32_t frames) {
  Audio* a = (Audio*)context;
  std::lock_guard<std::mutex> lock(a->decodeLock);
  return DecodeSamples(a, out, frames);
}

// The movie from `image` shows its first picture: its sound starts.
void StartSound(const void* image) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  for (Audio* a : g_audio) {
    if (!a || !a->started || a->image != image || a->played) continue;
    a->played = true;
    a->out = OpenSoundOut(a->info.channels, (int)a->info.rate, FillOutput, a);
  }
}

int32_t CopyComment(const char* vendor, char** comments, int count, int32_t index, char* out, int32_t size) {
  const char* text = index < 0 ? vendor : index < count ? comments[index] : nullptr;
  if (!text || !out || size < 1) return -1;
  size_t n = std::strlen(text);
  if (n >= (size_t)size) n = (size_t)size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
  return (int32_t)n;
}

// Handles are the table's slots counted from 1; 0 answers "none free".
template <class T>
int32_t NewHandle(T* (&table)[kMaxHandles]) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  for (int i = 0; i < kMaxHandles; ++i) {
    if (table[i]) continue;
    table[i] = new (std::nothrow) T;
    return table[i] ? i + 1 : 0;
  }
  return 0;
}
// Clears what the handle's item holds, then gives its slot back.
template <class T>
int32_t FreeHandle(T* (&table)[kMaxHandles], T* item, int32_t handle, void (*clear)(T*)) {
  if (!item) return -1;
  clear(item);
  std::lock_guard<std::mutex> lock(g_handleLock);
  table[handle - 1] = nullptr;
  delete item;
  return 0;
}

}  // namespace

// ------------------------------------------------------------ movie decoder

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_create() {
  return Guarded(0, [] {
    int32_t h = NewHandle(g_movies);
    if (h) MovieOf(h)->handle = h;  // not yet known to anyone but us
    return h;
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_free(int32_t decoder) {
  return Guarded(-1, [=] {
    return FreeHandle(g_movies, MovieOf(decoder), decoder, ResetMovie);
  });
}

// Drops the loaded movie; the decoder stays for another load.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_init(int32_t decoder) {
  return Guarded(-1, [=] {
    Movie* m = MovieOf(decoder);
    if (!m) return -1;
    ResetMovie(m);
    return 0;
  });
}

// 1 when the movie's Theora headers were read (its frames may be none), 0
// when the image holds no usable Theora stream or memory ran short. flags
// is kept for later use and must be 0. Without a row callback rows go into
// frameBuffer, width × 4 bytes apart. The image must stay readable through
// read until the movie is dropped.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_load(int32_t decoder, void* image, TheoraReadFn read,
                                                         TheoraSizeFn size, void* frameBuffer, TheoraRowFn row,
                                                         TheoraResizeFn resize, int32_t flags) {
  return Guarded(0, [=] {
    Movie* m = MovieOf(decoder);
    return m ? LoadMovie(m, image, read, size, frameBuffer, row, resize, flags) : 0;
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_exists(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m && m->loaded ? 1 : 0;
}

// 1 when the picture of the engine's frame `frame` (due frame/30 s into the
// movie) is in the frame buffer; 0 when it could not be decoded, and the
// buffer then holds the picture before.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_decodeframe(int32_t decoder, int32_t frame) {
  return Guarded(0, [=] {
    Movie* m = MovieOf(decoder);
    if (!m || !DecodeFrame(m, frame)) return 0;
    StartSound(m->image);
    return 1;
  });
}

// 1: picture rows top row first; 0 (the default): bottom row first.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_setvrevers(int32_t decoder, int32_t topDown) {
  Movie* m = MovieOf(decoder);
  if (!m) return -1;
  m->topDown = topDown ? 1 : 0;
  m->shown = -1;  // the buffer's rows are in the other order
  return 0;
}

// The post-processing level (0 none; held to the decoder's most).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_setdecodemode(int32_t decoder, int32_t level) {
  return Guarded(-1, [=] {
    Movie* m = MovieOf(decoder);
    if (!m) return -1;
    m->ppLevel = level < 0 ? 0 : level;
    if (m->decoderChain >= 0) StartDecoder(m, (uint32_t)m->decoderChain);
    m->shown = -1;
    return 0;
  });
}

// The engine's frame whose picture went out last, -1 before the first.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_nowframe(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m ? m->shownFrame : -1;
}

// The movie's length in the engine's frames (1/30 s each).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_totalframe(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m && m->loaded ? (int32_t)m->totalFrames : 0;
}

// Milliseconds of the pictures at the rate of each picture's chain.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_totaltime(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  if (!m || !m->loaded) return 0;
  double ms = 0;
  for (uint32_t c = 0; c < m->chains.count; ++c) {
    const Chain& chain = m->chains.items[c];
    ms += (double)chain.packetCount * 1000.0 * (double)chain.info.fps_denominator / (double)chain.info.fps_numerator;
  }
  return Saturate(ms);
}

// Of the first chain: kTheoraInfoWidth, Height, RateNumerator,
// RateDenominator; -1 for other ids or without a movie.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_info(int32_t decoder, int32_t id) {
  Movie* m = MovieOf(decoder);
  if (!m || !m->loaded) return -1;
  const th_info& i = m->chains.items[0].info;
  switch (id) {
    case kTheoraInfoWidth: return (int32_t)i.pic_width;
    case kTheoraInfoHeight: return (int32_t)i.pic_height;
    case kTheoraInfoRateNumerator: return (int32_t)(i.fps_numerator & 0x7FFFFFFF);
    case kTheoraInfoRateDenominator: return (int32_t)(i.fps_denominator & 0x7FFFFFFF);
  }
  return -1;
}

// Comment index of the first chain (-1: the vendor string) into out, cut to
// size - 1 bytes: its length, or -1 when there is none.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_comment(int32_t decoder, int32_t index, char* out, int32_t size) {
  Movie* m = MovieOf(decoder);
  if (!m || !m->loaded) return -1;
  const th_comment& c = m->chains.items[0].comment;
  return CopyComment(c.vendor, c.user_comments, c.comments, index, out, size);
}

// ------------------------------------------------------------ audio decoder

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_create() {
  return Guarded(0, [] {
    return NewHandle(g_audio);
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_free(int32_t decoder) {
  return Guarded(-1, [=] {
    return FreeHandle(g_audio, AudioOf(decoder), decoder, ClearAudio);
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_init(int32_t decoder) {
  return Guarded(-1, [=] {
    Audio* a = AudioOf(decoder);
    if (!a) return -1;
    ClearAudio(a);
    return 0;
  });
}

// 1 when the movie has a Vorbis stream whose headers could be read, else 0.
// The image must stay readable through read until the sound is dropped.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_load(int32_t decoder, void* image, TheoraReadFn read,
                                                         TheoraSizeFn size) {
  return Guarded(0, [=] {
    Audio* a = AudioOf(decoder);
    return a ? LoadAudio(a, image, read, size) : 0;
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_exists(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  return a && a->started ? 1 : 0;
}

// Up to frames sample frames of interleaved 16-bit samples into out; the
// count written, 0 at the end of the stream (and while the library plays
// the sound itself: it is the output's).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_decodesample(int32_t decoder, int16_t* out, int32_t frames) {
  return Guarded(0, [=] {
    Audio* a = AudioOf(decoder);
    if (!a || !a->started || !out || frames <= 0 || a->out) return 0;
    std::lock_guard<std::mutex> lock(a->decodeLock);
    return DecodeSamples(a, out, frames);
  });
}

// The sound's position: while the library plays it, the sample the
// listener has heard. Otherwise the sample frames handed out, or, when
// further on, the end of the picture last shown by a movie decoder loaded
// from the same image (the sound as it would stand if it played along).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_nowsample(int32_t decoder) {
  return Guarded(0, [=] {
    Audio* a = AudioOf(decoder);
    if (!a) return 0;
    if (a->out) {
      int64_t heard = SoundOutHeard(a->out);
      return (int32_t)(heard > 0x7FFFFFFF ? 0x7FFFFFFF : heard < 0 ? 0 : heard);
    }
    int64_t at = a->position;
    if (a->started && a->image) {
      std::lock_guard<std::mutex> lock(g_handleLock);
      for (Movie* m : g_movies) {
        if (!m || !m->loaded || m->image != a->image || m->shownFrame < 0) continue;
        double end = ((double)m->shownFrame + 1) * (double)a->info.rate / (double)kEngineRate;
        int64_t picture = Saturate(end);
        if (a->total > 0 && picture > a->total) picture = a->total;
        if (picture > at) at = picture;
      }
    }
    return (int32_t)(at > 0x7FFFFFFF ? 0x7FFFFFFF : at);
  });
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_totalsample(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  return a && a->started ? (int32_t)(a->total > 0x7FFFFFFF ? 0x7FFFFFFF : a->total) : 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_totaltime(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  if (!a || !a->started) return 0;
  return Saturate((double)a->total * 1000.0 / (double)a->info.rate);
}

// kTheoraInfoChannels or kTheoraInfoSampleRate; -1 otherwise.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_info(int32_t decoder, int32_t id) {
  Audio* a = AudioOf(decoder);
  if (!a || !a->started) return -1;
  if (id == kTheoraInfoChannels) return a->info.channels;
  if (id == kTheoraInfoSampleRate) return (int32_t)a->info.rate;
  return -1;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_comment(int32_t decoder, int32_t index, char* out, int32_t size) {
  Audio* a = AudioOf(decoder);
  if (!a || !a->started) return -1;
  return CopyComment(a->comment.vendor, a->comment.user_comments, a->comment.comments, index, out, size);
}
