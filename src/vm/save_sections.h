// The save commands' sections: variables (one, or a set of one type and
// attribute) and layers (record and pixels) turned into the records of bytes
// the save-data file stores (files/save_data.h).
#pragma once
#include <cstdint>

struct LayerImage;

// Section building into block dno-1 (which the caller found empty). Each
// returns 0, or -1 after the "メモリ不足です." box, leaving the block
// empty. What a load would refuse is refused here instead: data of a
// variable over kSaveDataBytesMax (108070), a string element over
// kSaveStringMax bytes and, in a set, a variable numbered above 65535 (boxes).
int BuildVariableSection(int dno, uint32_t variable, bool whole, int64_t element);
int BuildVariableSetSection(int dno, int type, int attribute);
int BuildLayerSection(int dno, const LayerImage* record);
