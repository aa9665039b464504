// WAV images: opened by the multimedia file reader over memory, their
// chunks found by the container walk both builds share; formats other than
// PCM are converted once to PCM by the audio compression manager and the
// PCM replaces the image.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <cstdlib>
#include <cstring>
#include "media/sound_stream.h"

// Turns a WAV image held in memory into something playable. OpenWaveContainer opens the image
// through mmio only to collect an open error, then lets WalkWaveHeader find the chunks. PCM is
// left in place and answered with 1; another format goes through ConvertToPcm, which swaps the
// record's image for the decoded samples and answers 0. Failures are negative codes, and the two
// Map functions return 0 for a result they do not list, so callers also test the handle they got.
static int MapAcmError(MMRESULT r) {
  switch (r) {
    case ACMERR_NOTPOSSIBLE: return -10310;
    case MMSYSERR_INVALFLAG: return -10320;
    case MMSYSERR_INVALHANDLE: return -10330;
    case MMSYSERR_INVALPARAM: return -10340;
    case MMSYSERR_NOMEM: return -10350;
    default: return 0;
  }
}

static int MapOpenError(UINT e) {
  switch (e) {
    case MMIOERR_ACCESSDENIED: return -10031;
    case MMIOERR_INVALIDFILE: return -10032;
    case MMIOERR_NETWORKERROR: return -10033;
    case MMIOERR_PATHNOTFOUND: return -10034;
    case MMIOERR_SHARINGVIOLATION: return -10035;
    case MMIOERR_TOOMANYOPENFILES: return -10036;
    default: return 0;
  }
}

// Converts the data chunk (the bytes present); 0 with the PCM installed.
static int ConvertToPcm(SoundChannelRecord* r, const uint8_t* data, uint32_t dataSize, uint8_t* fmt, uint32_t fmtSize) {
  // The converter reads cbSize extra bytes after the structure: never
  // more than the body holds.
  BoundConversionFormat(fmt, fmtSize);
  // src aliases the caller's buffer, so that buffer must hold at least the 18 bytes of a
  // WAVEFORMATEX.
  WAVEFORMATEX* src = (WAVEFORMATEX*)fmt;
  WAVEFORMATEX dst = {};
  dst.wFormatTag = WAVE_FORMAT_PCM;
  // Only the format tag is fixed here; rate, channels and sample width are the converter's choice,
  // hence the check below.
  if (acmFormatSuggest(nullptr, src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) return -10200;
  SoundPcmFormat pcm = {1, dst.nChannels, dst.nSamplesPerSec, dst.nAvgBytesPerSec, dst.nBlockAlign, dst.wBitsPerSample, 0};
  // The block size must agree with the rest: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes.
  if (pcm.channels < 1 || pcm.channels > 2 || (pcm.bits != 8 && pcm.bits != 16) || pcm.block != pcm.channels * pcm.bits / 8 ||
      pcm.rate == 0)
    return -10200;
  HACMSTREAM stream = nullptr;
  int code = MapAcmError(acmStreamOpen(&stream, nullptr, src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME));
  // An unlisted error maps to 0, so a null stream is what reveals it.
  if (code != 0 || !stream) return code ? code : -10200;
  DWORD outSize = 0;
  code = MapAcmError(acmStreamSize(stream, dataSize, &outSize, ACM_STREAMSIZEF_SOURCE));
  HGLOBAL srcMem = nullptr, dstMem = nullptr;
  uint8_t* out = nullptr;
  ACMSTREAMHEADER header = {};
  bool prepared = false;
  DWORD used = 0;
  if (code == 0) {
    srcMem = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, dataSize + 1024);
    dstMem = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, outSize + 1024);
    if (!srcMem || !dstMem) code = -10210;
  }
  // From here each step runs only while code is 0, so every failure falls through to the one
  // cleanup below.
  if (code == 0) {
    header.cbStruct = sizeof header;
    header.pbSrc = (LPBYTE)srcMem;
    header.cbSrcLength = dataSize;
    header.pbDst = (LPBYTE)dstMem;
    header.cbDstLength = outSize + 1024;
    code = MapAcmError(acmStreamPrepareHeader(stream, &header, 0));
    prepared = code == 0;
  }
  // The result needs its own calloc block: it becomes r->image, which is released with free, not
  // GlobalFree.
  if (code == 0 && !(out = (uint8_t*)calloc(1, outSize + 1024))) code = -10220;
  if (code == 0) {
    if (dataSize) memcpy(srcMem, data, dataSize);
    header.cbSrcLength = dataSize;
    code = MapAcmError(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END));
    used = header.cbDstLengthUsed;
    if (used > outSize + 1024) used = outSize + 1024;
    memcpy(out, dstMem, used);
  }
  if (prepared) {
    // Unpreparing expects the source length the header was prepared with, and must come before the
    // stream is closed.
    header.cbSrcLength = dataSize;
    acmStreamUnprepareHeader(stream, &header, 0);
  }
  acmStreamClose(stream, 0);
  if (srcMem) GlobalFree(srcMem);
  if (dstMem) GlobalFree(dstMem);
  if (code != 0) {
    free(out);
    return code;
  }
  // The record is first touched here, so a failed conversion leaves its old image in place.
  free(r->image);
  r->image = out;
  r->imageSize = used;
  r->pcm = pcm;
  r->pcmData = out;
  r->pcmSize = used;
  r->sourceKind = kSourceConvertedWave;
  return 0;
}

int OpenWaveContainer(SoundChannelRecord* r) {
  if (!r->image) return -10030;
  MMIOINFO info = {};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = (HPSTR)r->image;
  info.cchBuffer = (LONG)r->imageSize;
  HMMIO h = mmioOpenA(nullptr, &info, MMIO_READ);
  if (!h) {
    int e = MapOpenError(info.wErrorRet);
    return e ? e : -10030;
  }
  // A handle may come back together with an error code; it still has to be closed before
  // returning.
  if (int e = MapOpenError(info.wErrorRet)) {
    mmioClose(h, 0);
    return e;
  }
  mmioClose(h, 0);
  WaveHeader wave;
  int code = WalkWaveHeader(r->image, r->imageSize, &wave);
  if (code != 0) return code;
  if (wave.formatTag == WAVE_FORMAT_PCM) return 1;
  // The converter reads the body as a WAVEFORMATEX: at least 18 bytes,
  // zero-padded.
  uint8_t* body = (uint8_t*)calloc(1, wave.fmtSize < 18 ? 18 : wave.fmtSize);
  if (!body) return -10060;
  // A 16-byte fmt chunk fills the first 16 bytes and leaves cbSize at 0, meaning no extra bytes.
  memcpy(body, wave.fmt, wave.fmtSize);
  code = ConvertToPcm(r, wave.data, wave.dataSize, body, wave.fmtSize);
  free(body);
  return code;
}
