/*
 * Links codes to message texts by position in two parallel arrays and registers them as the error
 * table. The line formatter searches the same code list, so a text is printed only for codes
 * registered here.
 */
#include "tools/common/image_reports.h"
#include "core/error_report.h"

namespace {

const uint32_t kCodes[] = {100010, 100070, 100080, 100090, 100091, 100092, 100200};
const char* const kTexts[] = {
    "out of memory",
    "%s: is not a BMP file",
    "%s: damaged: the BMP header puts the pixels inside itself",
    "%s: a compressed 4- or 8-bit BMP file is not read",
    "%s: the picture is empty or larger than 8192 x 8192 pixels",
    "%s: a top-down BMP file is not read",
    "the picture is not a PNG file the program can read",
};
// Counts kCodes only, so kTexts must keep one entry per code, in the same order.
constexpr int kCount = (int)(sizeof kCodes / sizeof kCodes[0]);

}  // namespace

void UseImageReaderTexts() { SetCompiledErrorTable(kCount, kCodes, kTexts); }

std::string ImageReportLine(const char* tool, const char* text, uint32_t code) {
  for (uint32_t known : kCodes)
    if (known == code) return std::string(tool) + ": " + text;
  return std::string(tool) + ": error " + std::to_string(code);
}
