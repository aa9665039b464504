#include "core/sjis_convert.h"

// Full-width forms of 0x20..0x7E.
static const uint16_t kFullWidthAscii[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,
    0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,
};

// Half-width katakana of the full-width katakana 0x8340..0x8396 (0x837F is
// no character and has no entry); the hiragana 0x829F..0x82F1 take the
// first 83 entries, which run in the same order.
static const uint8_t kKanaHalf[86] = {
    0xA7, 0xB1, 0xA8, 0xB2, 0xA9, 0xB3, 0xAA, 0xB4, 0xAB, 0xB5, 0xB6, 0xB6,
    0xB7, 0xB7, 0xB8, 0xB8, 0xB9, 0xB9, 0xBA, 0xBA, 0xBB, 0xBB, 0xBC, 0xBC,
    0xBD, 0xBD, 0xBE, 0xBE, 0xBF, 0xBF, 0xC0, 0xC0, 0xC1, 0xC1, 0xAF, 0xC2,
    0xC2, 0xC3, 0xC3, 0xC4, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCA,
    0xCA, 0xCB, 0xCB, 0xCB, 0xCC, 0xCC, 0xCC, 0xCD, 0xCD, 0xCD, 0xCE, 0xCE,
    0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xAC, 0xD4, 0xAD, 0xD5, 0xAE, 0xD6,
    0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDC, 0xB2, 0xB4, 0xA6, 0xDD, 0xB3,
    0xB6, 0xB9,
};

// Japanese punctuation with half-width forms: 、。・゛゜ー「」.
struct KanaPunct {
  uint16_t code;
  uint8_t half;
};
static const KanaPunct kKanaPunct[] = {{0x8141, 0xA4}, {0x8142, 0xA1}, {0x8145, 0xA5}, {0x814A, 0xDE},
                                      {0x814B, 0xDF}, {0x815B, 0xB0}, {0x8175, 0xA2}, {0x8176, 0xA3}};

uint32_t MbbToMbc(uint32_t c) { return (c >= 0x20 && c <= 0x7E) ? kFullWidthAscii[c - 0x20] : c; }

uint32_t MbcToMbb(uint32_t c) {
  if (c >= 0x829F && c <= 0x82F1) return kKanaHalf[c - 0x829F];
  if (c >= 0x8340 && c <= 0x8396 && c != 0x837F) return kKanaHalf[c - 0x8340 - (c > 0x837F ? 1 : 0)];
  if (c >= 0x8140 && c <= 0x829A) {
    for (int i = 0; i < 95; ++i)
      if (kFullWidthAscii[i] == c) return (uint32_t)(0x20 + i);
    for (const KanaPunct& k : kKanaPunct)
      if (k.code == c) return k.half;
  }
  return c;
}

// Double-byte case pairs: [lowerFirst, lowerLast] <-> upperFirst, both runs
// contiguous except where a gap byte is named.
struct CasePair {
  uint16_t lowerFirst, lowerLast, upperFirst;
};
static const CasePair kCasePairs[] = {
    {0x8281, 0x829A, 0x8260},  // full-width Latin
    {0x83BF, 0x83D6, 0x839F},  // Greek
    {0x8470, 0x847E, 0x8440},  // Cyrillic (0x847F is no character)
    {0x8480, 0x8491, 0x844F},
    {0xFA40, 0xFA49, 0x8754},  // Roman numerals
    {0xEEEF, 0xEEF8, 0x8754},  // their duplicates of the IBM extension rows
};
// Capital duplicates that lower-case to the small numerals.
static const CasePair kCapitalDuplicates[] = {{0xFA4A, 0xFA53, 0xFA40}};

static uint32_t UpperDouble(uint32_t c) {
  for (const CasePair& p : kCasePairs)
    if (c >= p.lowerFirst && c <= p.lowerLast) return p.upperFirst + (c - p.lowerFirst);
  return c;
}

static uint32_t LowerDouble(uint32_t c) {
  // The first run of each kind is the canonical lower case.
  for (int i = 0; i < 5; ++i) {
    const CasePair& p = kCasePairs[i];
    uint32_t n = p.lowerLast - p.lowerFirst;
    if (c >= p.upperFirst && c <= p.upperFirst + n) return p.lowerFirst + (c - p.upperFirst);
  }
  for (const CasePair& p : kCapitalDuplicates)
    if (c >= p.lowerFirst && c <= p.lowerLast) return p.upperFirst + (c - p.lowerFirst);
  return c;
}

static void MapCase(char* s, bool upper) {
  if (!s) return;
  for (unsigned char* p = (unsigned char*)s; *p; ++p) {
    if (IsCp932Lead(*p)) {
      if (!p[1]) break;
      uint32_t c = (uint32_t)p[0] << 8 | p[1];
      uint32_t m = upper ? UpperDouble(c) : LowerDouble(c);
      p[0] = (unsigned char)(m >> 8);
      p[1] = (unsigned char)m;
      ++p;
    } else if (upper && *p >= 'a' && *p <= 'z') {
      *p = (unsigned char)(*p - 32);
    } else if (!upper && *p >= 'A' && *p <= 'Z') {
      *p = (unsigned char)(*p + 32);
    }
  }
}

void MbsUpr(char* s) { MapCase(s, true); }
void MbsLwr(char* s) { MapCase(s, false); }

size_t ToFullWidthSjis(const char* s, size_t len, char* out) {
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    size_t next = SjisNext(s, i, len);
    unsigned char c = (unsigned char)s[i];
    if (next - i == 2 || IsSjisLead(c)) {
      for (size_t k = i; k < next; ++k) out[o++] = s[k];
    } else {
      // The runtime takes the byte as a signed value: only 0x20..0x7E convert.
      uint32_t m = MbbToMbc(c);
      if (m != c) {
        out[o++] = (char)(m >> 8);
        out[o++] = (char)m;
      } else {
        out[o++] = (char)c;
      }
    }
    i = next;
  }
  out[o] = 0;
  return o;
}

size_t ToHalfWidthSjis(const char* s, size_t len, char* out) {
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    size_t next = SjisNext(s, i, len);
    if (next - i == 2) {
      uint32_t c = (uint32_t)(unsigned char)s[i] << 8 | (unsigned char)s[i + 1];
      uint32_t m = MbcToMbb(c);
      if (m != c) {
        out[o++] = (char)m;
      } else {
        out[o++] = s[i];
        out[o++] = s[i + 1];
      }
    } else {
      out[o++] = s[i];
    }
    i = next;
  }
  out[o] = 0;
  return o;
}
