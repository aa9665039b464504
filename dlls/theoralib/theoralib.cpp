// TheoraLib.dll: Ogg Theora movie decoding (theoralib_m_*) and the movie's
// Vorbis sound (theoralib_w_*) over libtheora, libogg and libvorbis, for the
// engine's Theora movies. Plain C++ without Win32: the DLL exports these
// functions by name; the native build links the same code as a static
// library for the tests and the fuzz target.
//
// Loading reads the whole movie once through the engine's read and size
// callbacks and keeps every video packet of the first Theora stream (and of
// the Theora streams chained after it, each with its own headers and
// picture size). A frame is decoded by number: forward from the frame last
// decoded, or from the nearest key frame at or before it when that is
// further on; a frame behind the last one restarts at its key frame. The
// picture goes out as 32-bit pixels (bytes B, G, R, 0xFF) through the row
// callback, top row first once the vertical flip is on (theoralib_m_setvrevers
// with 1), bottom row first otherwise, as a bottom-up bitmap has it.
#include "media/theora_library.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// The DLL's exports come from theoralib.def.
#define THEORALIB_EXPORT extern "C"

namespace {

// A movie larger than this on either side is taken for damaged data: the
// engine's layers are no larger.
constexpr uint32_t kMaxSide = 8192;
constexpr int kMaxHandles = 64;
constexpr int32_t kReadChunk = 1 << 16;

// One Theora stream of the movie (a chained movie has several in turn).
struct Chain {
  th_info info;
  th_comment comment;
  th_setup_info* setup;
};

struct VideoPacket {
  uint32_t chain;
  uint32_t offset;  // into Movie::bytes
  uint32_t size;
  int32_t key;      // the packet of the last key frame at or before this one in its chain, or -1
};

struct Movie {
  std::vector<Chain> chains;
  std::vector<VideoPacket> packets;
  std::vector<uint8_t> bytes;
  th_dec_ctx* decoder = nullptr;
  int32_t decoderChain = -1;
  int32_t current = -1;  // the frame the decoder last took in
  int32_t shown = -1;    // the frame whose picture went out last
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
  uint32_t offset, size;
};

struct Audio {
  bool loaded = false, started = false;
  const void* image = nullptr;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  std::vector<uint8_t> bytes;
  std::vector<AudioPacket> packets;
  size_t next = 0;      // next packet to feed
  int64_t position = 0; // sample frames handed out
  int64_t total = 0;    // sample frames by the stream's last granule position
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

// The whole image through the callbacks; false when it cannot be read.
bool ReadImage(void* image, TheoraReadFn read, TheoraSizeFn size, std::vector<uint8_t>* out) {
  if (!read || !size) return false;
  int32_t total = size();
  if (total <= 0) return false;
  out->resize((size_t)total);
  int32_t at = 0;
  while (at < total) {
    int32_t want = total - at < kReadChunk ? total - at : kReadChunk;
    int32_t got = read(image, out->data() + at, at, want);
    if (got <= 0 || got > want) break;
    at += got;
  }
  out->resize((size_t)at);
  return at > 0;
}

// Walks the Ogg pages of an image and hands every packet of every logical
// stream to fn(serial, bos, packet); fn returns false to stop.
template <class Fn>
void WalkPackets(const std::vector<uint8_t>& file, Fn fn) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  struct Stream {
    int serial;
    ogg_stream_state state;
    bool fresh;
  };
  std::vector<Stream> streams;
  size_t at = 0;
  bool go = true;
  while (go) {
    ogg_page page;
    int r = ogg_sync_pageout(&sync, &page);
    if (r == 0) {
      if (at >= file.size()) break;
      size_t n = file.size() - at < (size_t)kReadChunk ? file.size() - at : (size_t)kReadChunk;
      char* buffer = ogg_sync_buffer(&sync, (long)n);
      if (!buffer) break;
      std::memcpy(buffer, file.data() + at, n);
      ogg_sync_wrote(&sync, (long)n);
      at += n;
      continue;
    }
    if (r < 0) continue;  // skipped bytes before a page
    int serial = ogg_page_serialno(&page);
    Stream* s = nullptr;
    for (Stream& t : streams)
      if (t.serial == serial) s = &t;
    if (!s) {
      if (!ogg_page_bos(&page)) continue;  // a stream whose start was lost
      streams.push_back(Stream{serial, {}, true});
      s = &streams.back();
      ogg_stream_init(&s->state, serial);
    }
    if (ogg_stream_pagein(&s->state, &page) != 0) continue;
    ogg_packet packet;
    int p;
    while (go && (p = ogg_stream_packetout(&s->state, &packet)) != 0) {
      if (p < 0) continue;  // a hole: the packets before it are lost
      go = fn(serial, s->fresh, &packet, ogg_page_granulepos(&page));
      s->fresh = false;
    }
  }
  for (Stream& t : streams) ogg_stream_clear(&t.state);
  ogg_sync_clear(&sync);
}

void FreeChains(Movie* m) {
  for (Chain& c : m->chains) {
    th_setup_free(c.setup);
    th_info_clear(&c.info);
    th_comment_clear(&c.comment);
  }
  m->chains.clear();
}

void ResetMovie(Movie* m) {
  if (m->decoder) th_decode_free(m->decoder);
  m->decoder = nullptr;
  m->decoderChain = -1;
  FreeChains(m);
  m->packets.clear();
  m->packets.shrink_to_fit();
  m->bytes.clear();
  m->bytes.shrink_to_fit();
  m->current = m->shown = -1;
  m->row = nullptr;
  m->resize = nullptr;
  m->frameBuffer = nullptr;
  m->image = nullptr;
  m->reportedWidth = m->reportedHeight = -1;
  m->loaded = false;
}

bool SaneInfo(const th_info& info) {
  return info.pic_width >= 1 && info.pic_height >= 1 && info.frame_width <= kMaxSide + 16 &&
         info.frame_height <= kMaxSide + 16 && info.pic_width <= kMaxSide && info.pic_height <= kMaxSide &&
         info.pic_x + info.pic_width <= info.frame_width && info.pic_y + info.pic_height <= info.frame_height;
}

// Collects the video packets: the first Theora stream, and each Theora
// stream that begins after the one before it has ended (a chained movie).
bool ParseMovie(Movie* m, const std::vector<uint8_t>& file) {
  struct Pending {
    int serial;
    th_info info;
    th_comment comment;
    th_setup_info* setup;
    bool done;  // headers complete: packets now belong to chain `chain`
    uint32_t chain;
  };
  std::vector<Pending> pending;  // Theora streams seen (not all become chains)
  std::vector<int> others;       // serials known not to be Theora
  int active = -1;               // serial of the stream that feeds frames
  bool activeEnded = true;
  WalkPackets(file, [&](int serial, bool first, ogg_packet* op, ogg_int64_t) {
    for (int o : others)
      if (o == serial) return true;
    Pending* p = nullptr;
    for (Pending& q : pending)
      if (q.serial == serial) p = &q;
    if (!p) {
      if (!first || !activeEnded) {
        others.push_back(serial);
        return true;
      }
      pending.push_back(Pending{serial, {}, {}, nullptr, false, 0});
      p = &pending.back();
      th_info_init(&p->info);
      th_comment_init(&p->comment);
    }
    if (!p->done) {
      int r = th_decode_headerin(&p->info, &p->comment, &p->setup, op);
      if (r > 0) return true;
      if (r < 0 || !p->setup || !SaneInfo(p->info)) {
        // Not Theora, or headers that cannot be used: the stream is ignored.
        others.push_back(serial);
        return true;
      }
      p->done = true;
      p->chain = (uint32_t)m->chains.size();
      m->chains.push_back(Chain{p->info, p->comment, p->setup});
      // The chain owns them now.
      p->setup = nullptr;
      th_info_init(&p->info);
      th_comment_init(&p->comment);
      active = serial;
      activeEnded = false;
    }
    if (serial != active) return true;
    if (op->e_o_s) activeEnded = true;
    if (op->bytes < 0 || (uint64_t)m->bytes.size() + (uint64_t)op->bytes > 0x7FFFFFFFu ||
        m->packets.size() >= 0x7FFFFFFF)
      return false;
    VideoPacket v{p->chain, (uint32_t)m->bytes.size(), (uint32_t)op->bytes, -1};
    m->bytes.insert(m->bytes.end(), op->packet, op->packet + op->bytes);
    bool key = op->bytes > 0 && th_packet_iskeyframe(op) == 1;
    int32_t index = (int32_t)m->packets.size();
    if (key) v.key = index;
    else if (index > 0 && m->packets.back().chain == v.chain) v.key = m->packets.back().key;
    m->packets.push_back(v);
    return true;
  });
  for (Pending& q : pending) {
    if (q.setup) th_setup_free(q.setup);
    th_info_clear(&q.info);
    th_comment_clear(&q.comment);
  }
  return !m->chains.empty();
}

// BT.601 studio-range Y'CbCr to RGB in integer steps of 1/256, by table:
// the picture is converted whole on every frame shown.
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
  m->decoder = th_decode_alloc(&m->chains[chain].info, m->chains[chain].setup);
  m->decoderChain = m->decoder ? (int32_t)chain : -1;
  m->current = -1;
  if (!m->decoder) return false;
  int level = m->ppLevel, most = 0;
  if (level > 0 && th_decode_ctl(m->decoder, TH_DECCTL_GET_PPLEVEL_MAX, &most, sizeof most) == 0) {
    if (level > most) level = most;
    th_decode_ctl(m->decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
  }
  return true;
}

int32_t DecodeFrame(Movie* m, int32_t frame) {
  if (!m->loaded || frame < 0 || (size_t)frame >= m->packets.size()) return 0;
  const VideoPacket& target = m->packets[(size_t)frame];
  // Where to start: on from the frame last taken in, unless a key frame
  // lies between, or the frame is behind (or in another chain).
  int32_t from;
  bool sameRun = m->decoderChain == (int32_t)target.chain && m->current >= 0 && m->current <= frame &&
                 m->packets[(size_t)m->current].chain == target.chain;
  if (sameRun && m->current == frame) from = frame + 1;  // already in: just hand it out again
  else if (sameRun && (target.key < 0 || target.key <= m->current)) from = m->current + 1;
  else {
    if (m->decoderChain != (int32_t)target.chain && !StartDecoder(m, target.chain)) return 0;
    if (target.key >= 0) from = target.key;
    else {  // the chain's key frame was lost: from its first packet that is left
      from = frame;
      while (from > 0 && m->packets[(size_t)from - 1].chain == target.chain) --from;
    }
  }
  for (int32_t i = from; i <= frame; ++i) {
    const VideoPacket& v = m->packets[(size_t)i];
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = v.size ? m->bytes.data() + v.offset : nullptr;
    op.bytes = (long)v.size;
    op.packetno = i + 3;
    op.granulepos = -1;
    int r = th_decode_packetin(m->decoder, &op, nullptr);
    m->current = i;
    if (r != 0 && r != TH_DUPFRAME && i == frame) return 0;
  }
  if (!PutPicture(m, m->chains[target.chain])) return 0;
  m->shown = frame;
  return 1;
}

void ClearAudio(Audio* a) {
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
  a->bytes.clear();
  a->bytes.shrink_to_fit();
  a->packets.clear();
  a->packets.shrink_to_fit();
  a->next = 0;
  a->position = a->total = 0;
}

bool ParseAudio(Audio* a, const std::vector<uint8_t>& file) {
  vorbis_info_init(&a->info);
  vorbis_comment_init(&a->comment);
  a->loaded = true;
  int stream = 0, headers = 0;
  bool found = false;
  std::vector<int> others;
  WalkPackets(file, [&](int serial, bool first, ogg_packet* op, ogg_int64_t granule) {
    if (found && serial != stream) return true;
    if (!found) {
      for (int o : others)
        if (o == serial) return true;
      if (!first || vorbis_synthesis_idheader(op) != 1) {
        others.push_back(serial);
        return true;
      }
      found = true;
      stream = serial;
    }
    if (headers < 3) {
      if (vorbis_synthesis_headerin(&a->info, &a->comment, op) != 0) return false;
      ++headers;
      return true;
    }
    if (op->bytes <= 0 || (uint64_t)a->bytes.size() + (uint64_t)op->bytes > 0x7FFFFFFFu) return op->bytes == 0;
    a->packets.push_back(AudioPacket{(uint32_t)a->bytes.size(), (uint32_t)op->bytes});
    a->bytes.insert(a->bytes.end(), op->packet, op->packet + op->bytes);
    if (granule > a->total) a->total = granule;
    return true;
  });
  if (headers < 3 || a->info.channels < 1 || a->info.rate < 1) return false;
  if (vorbis_synthesis_init(&a->dsp, &a->info) != 0) return false;
  if (vorbis_block_init(&a->dsp, &a->block) != 0) {
    vorbis_dsp_clear(&a->dsp);
    return false;
  }
  a->started = true;
  return true;
}

int32_t CopyComment(const th_comment* c, int32_t index, char* out, int32_t size) {
  const char* text = index < 0 ? c->vendor : index < c->comments ? c->user_comments[index] : nullptr;
  if (!text || !out || size < 1) return -1;
  size_t n = std::strlen(text);
  if (n >= (size_t)size) n = (size_t)size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
  return (int32_t)n;
}

}  // namespace

// ------------------------------------------------------------ movie decoder

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_create() {
  std::lock_guard<std::mutex> lock(g_handleLock);
  for (int i = 0; i < kMaxHandles; ++i) {
    if (g_movies[i]) continue;
    g_movies[i] = new (std::nothrow) Movie;
    if (!g_movies[i]) return 0;
    g_movies[i]->handle = i + 1;
    return i + 1;
  }
  return 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_free(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  if (!m) return -1;
  ResetMovie(m);
  std::lock_guard<std::mutex> lock(g_handleLock);
  g_movies[decoder - 1] = nullptr;
  delete m;
  return 0;
}

// Drops the loaded movie; the decoder stays for another load.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_init(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  if (!m) return -1;
  ResetMovie(m);
  return 0;
}

// 1 when the movie's Theora headers were read (its frames may be none), 0
// when the image holds no usable Theora stream. flags is kept for later
// use and must be 0. Without a row callback rows go into frameBuffer, width
// × 4 bytes apart.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_load(int32_t decoder, void* image, TheoraReadFn read,
                                                         TheoraSizeFn size, void* frameBuffer, TheoraRowFn row,
                                                         TheoraResizeFn resize, int32_t flags) {
  Movie* m = MovieOf(decoder);
  if (!m) return 0;
  ResetMovie(m);
  std::vector<uint8_t> file;
  if (flags != 0 || !ReadImage(image, read, size, &file)) return 0;
  if (!ParseMovie(m, file)) {
    ResetMovie(m);
    return 0;
  }
  m->row = row;
  m->resize = resize;
  m->frameBuffer = (uint8_t*)frameBuffer;
  m->image = image;
  m->loaded = true;
  const th_info& first = m->chains[0].info;
  if (resize && resize(m->handle, (int32_t)first.pic_width, (int32_t)first.pic_height) == 0) {
    m->reportedWidth = (int32_t)first.pic_width;
    m->reportedHeight = (int32_t)first.pic_height;
  }
  return 1;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_exists(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m && m->loaded ? 1 : 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_decodeframe(int32_t decoder, int32_t frame) {
  Movie* m = MovieOf(decoder);
  return m ? DecodeFrame(m, frame) : 0;
}

// 1: picture rows top row first; 0 (the default): bottom row first.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_setvrevers(int32_t decoder, int32_t topDown) {
  Movie* m = MovieOf(decoder);
  if (!m) return -1;
  m->topDown = topDown ? 1 : 0;
  return 0;
}

// The post-processing level (0 none; held to the decoder's most).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_setdecodemode(int32_t decoder, int32_t level) {
  Movie* m = MovieOf(decoder);
  if (!m) return -1;
  m->ppLevel = level < 0 ? 0 : level;
  if (m->decoderChain >= 0) StartDecoder(m, (uint32_t)m->decoderChain);
  return 0;
}

// The frame whose picture went out last, -1 before the first.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_nowframe(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m ? m->shown : -1;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_totalframe(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  return m && m->loaded ? (int32_t)m->packets.size() : 0;
}

// Milliseconds of the frames at the rate of each frame's chain.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_totaltime(int32_t decoder) {
  Movie* m = MovieOf(decoder);
  if (!m || !m->loaded) return 0;
  std::vector<int64_t> counts(m->chains.size(), 0);
  for (const VideoPacket& v : m->packets) ++counts[v.chain];
  int64_t ms = 0;
  for (size_t c = 0; c < counts.size(); ++c) {
    const th_info& i = m->chains[c].info;
    if (i.fps_numerator) ms += counts[c] * 1000 * (int64_t)i.fps_denominator / (int64_t)i.fps_numerator;
  }
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)ms;
}

// Of the first chain: kTheoraInfoWidth, Height, RateNumerator,
// RateDenominator; -1 for other ids or without a movie.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_m_info(int32_t decoder, int32_t id) {
  Movie* m = MovieOf(decoder);
  if (!m || !m->loaded) return -1;
  const th_info& i = m->chains[0].info;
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
  return CopyComment(&m->chains[0].comment, index, out, size);
}

// ------------------------------------------------------------ audio decoder

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_create() {
  std::lock_guard<std::mutex> lock(g_handleLock);
  for (int i = 0; i < kMaxHandles; ++i) {
    if (g_audio[i]) continue;
    g_audio[i] = new (std::nothrow) Audio;
    return g_audio[i] ? i + 1 : 0;
  }
  return 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_free(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  if (!a) return -1;
  ClearAudio(a);
  std::lock_guard<std::mutex> lock(g_handleLock);
  g_audio[decoder - 1] = nullptr;
  delete a;
  return 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_init(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  if (!a) return -1;
  ClearAudio(a);
  return 0;
}

// 1 when the movie has a Vorbis stream whose headers could be read, else 0.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_load(int32_t decoder, void* image, TheoraReadFn read,
                                                         TheoraSizeFn size) {
  Audio* a = AudioOf(decoder);
  if (!a) return 0;
  ClearAudio(a);
  std::vector<uint8_t> file;
  if (!ReadImage(image, read, size, &file) || !ParseAudio(a, file)) {
    ClearAudio(a);
    return 0;
  }
  a->image = image;
  return 1;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_exists(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  return a && a->started ? 1 : 0;
}

// Up to frames sample frames of interleaved 16-bit samples into out; the
// count written, 0 at the end of the stream.
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_decodesample(int32_t decoder, int16_t* out, int32_t frames) {
  Audio* a = AudioOf(decoder);
  if (!a || !a->started || !out || frames <= 0) return 0;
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
    if (a->next >= a->packets.size()) break;
    const AudioPacket& p = a->packets[a->next];
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = a->bytes.data() + p.offset;
    op.bytes = (long)p.size;
    op.packetno = (ogg_int64_t)a->next + 3;
    op.granulepos = -1;
    ++a->next;
    if (vorbis_synthesis(&a->block, &op) == 0) vorbis_synthesis_blockin(&a->dsp, &a->block);
  }
  a->position += done;
  return done;
}

// The sound's position: the sample frames handed out, or, when further on,
// the end of the picture last shown by a movie decoder loaded from the same
// image (the sound as it would stand if it played along).
THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_nowsample(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  if (!a) return 0;
  int64_t at = a->position;
  if (a->started && a->image) {
    std::lock_guard<std::mutex> lock(g_handleLock);
    for (Movie* m : g_movies) {
      if (!m || !m->loaded || m->image != a->image || m->shown < 0) continue;
      const th_info& i = m->chains[m->packets[(size_t)m->shown].chain].info;
      if (!i.fps_numerator) continue;
      double end = ((double)m->shown + 1) * (double)a->info.rate * (double)i.fps_denominator /
                   (double)i.fps_numerator;
      int64_t picture = end > 2147483647.0 ? 0x7FFFFFFF : (int64_t)end;
      if (a->total > 0 && picture > a->total) picture = a->total;
      if (picture > at) at = picture;
    }
  }
  return (int32_t)(at > 0x7FFFFFFF ? 0x7FFFFFFF : at);
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_totalsample(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  return a && a->started ? (int32_t)(a->total > 0x7FFFFFFF ? 0x7FFFFFFF : a->total) : 0;
}

THEORALIB_EXPORT int32_t THEORALIB_CALL theoralib_w_totaltime(int32_t decoder) {
  Audio* a = AudioOf(decoder);
  if (!a || !a->started) return 0;
  int64_t ms = a->total * 1000 / a->info.rate;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)ms;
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
  const char* text = index < 0 ? a->comment.vendor : index < a->comment.comments ? a->comment.user_comments[index]
                                                                                  : nullptr;
  if (!text || !out || size < 1) return -1;
  size_t n = std::strlen(text);
  if (n >= (size_t)size) n = (size_t)size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
  return (int32_t)n;
}
