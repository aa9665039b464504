// WAV images through the multimedia file reader over memory; formats other
// than PCM are converted once to PCM by the audio compression manager and
// the PCM replaces the image.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <cstdlib>
#include <cstring>
#include "media/sound_stream.h"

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

// Converts the data chunk the reader stands in; 0 with the PCM installed.
static int ConvertToPcm(SoundChannelRecord* r, HMMIO h, const MMCKINFO& data, uint8_t* fmt, uint32_t fmtSize) {
  // The converter reads cbSize extra bytes after the structure: never
  // more than the body holds.
  BoundConversionFormat(fmt, fmtSize);
  WAVEFORMATEX* src = (WAVEFORMATEX*)fmt;
  WAVEFORMATEX dst = {};
  dst.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) return -10200;
  SoundPcmFormat pcm = {1, dst.nChannels, dst.nSamplesPerSec, dst.nAvgBytesPerSec, dst.nBlockAlign, dst.wBitsPerSample, 0};
  if (pcm.channels < 1 || pcm.channels > 2 || (pcm.bits != 8 && pcm.bits != 16) || pcm.block != pcm.channels * pcm.bits / 8 ||
      pcm.rate == 0)
    return -10200;
  // The data chunk as far as the image holds it.
  uint32_t dataSize = data.cksize;
  if (data.dwDataOffset >= r->imageSize) dataSize = 0;
  else if (dataSize > r->imageSize - data.dwDataOffset) dataSize = r->imageSize - data.dwDataOffset;
  HACMSTREAM stream = nullptr;
  int code = MapAcmError(acmStreamOpen(&stream, nullptr, src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME));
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
  if (code == 0) {
    header.cbStruct = sizeof header;
    header.pbSrc = (LPBYTE)srcMem;
    header.cbSrcLength = dataSize;
    header.pbDst = (LPBYTE)dstMem;
    header.cbDstLength = outSize + 1024;
    code = MapAcmError(acmStreamPrepareHeader(stream, &header, 0));
    prepared = code == 0;
  }
  if (code == 0 && !(out = (uint8_t*)calloc(1, outSize + 1024))) code = -10220;
  if (code == 0) {
    LONG got = dataSize ? mmioRead(h, (HPSTR)srcMem, (LONG)dataSize) : 0;
    header.cbSrcLength = got > 0 ? (DWORD)got : 0;
    code = MapAcmError(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END));
    used = header.cbDstLengthUsed;
    if (used > outSize + 1024) used = outSize + 1024;
    memcpy(out, dstMem, used);
  }
  if (prepared) {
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
  if (int e = MapOpenError(info.wErrorRet)) {
    mmioClose(h, 0);
    return e;
  }
  int code = 0;
  MMCKINFO riff = {}, fmt = {}, data = {};
  uint8_t* body = nullptr;
  uint32_t bodySize = 0;
  if (mmioDescend(h, &riff, nullptr, 0) != 0 || riff.ckid != FOURCC_RIFF) {
    code = -10040;
  } else if (riff.fccType != mmioFOURCC('W', 'A', 'V', 'E')) {
    code = -10050;
  } else {
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != 0) {
      code = -10060;
    } else {
      // A format body larger than the image is not believed.
      bodySize = fmt.cksize > r->imageSize ? r->imageSize : fmt.cksize;
      body = (uint8_t*)calloc(1, bodySize < 18 ? 18 : bodySize);
      if (!body) code = -10060;
      else if (bodySize) {
        // Only what was read counts as the body.
        LONG got = mmioRead(h, (HPSTR)body, (LONG)bodySize);
        bodySize = got > 0 ? (uint32_t)got : 0;
      }
      mmioAscend(h, &fmt, 0);
      data.ckid = mmioFOURCC('d', 'a', 't', 'a');
      if (code == 0 && mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != 0) code = -10080;
    }
  }
  if (code == 0) {
    uint16_t tag = (uint16_t)(body[0] | body[1] << 8);
    if (tag == WAVE_FORMAT_PCM) {
      code = 1;
    } else {
      code = ConvertToPcm(r, h, data, body, bodySize);
      mmioAscend(h, &data, 0);
      mmioAscend(h, &riff, 0);
    }
  }
  free(body);
  mmioClose(h, 0);
  return code;
}
