// The native build has no multimedia file reader and no audio compression
// manager: the container walk of the program runs over the image and only
// PCM opens; another format is "no suggested PCM format".
#include "media/sound_stream.h"

int OpenWaveContainer(SoundChannelRecord* r) {
  WaveHeader header;
  int c = WalkWaveHeader(r->image, r->imageSize, &header);
  if (c != 0) return c;
  return header.formatTag == 1 ? 1 : -10200;
}
