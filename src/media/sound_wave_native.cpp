// The native build has no multimedia file reader and no audio compression
// manager: the container checks run over the image directly and only PCM
// opens; another format is "no suggested PCM format".
#include "media/sound_stream.h"

int OpenWaveContainer(SoundChannelRecord* r) {
  uint16_t tag = 0;
  uint8_t fmt[18];
  int c = WalkWaveHeader(r->image, r->imageSize, &tag, fmt);
  if (c != 0) return c;
  return tag == 1 ? 1 : -10200;
}
