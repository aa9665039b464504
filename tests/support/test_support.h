// Helpers shared by the unit and end-to-end tests: temporary folders, the
// KZ_TEST_LOG reader, Shift-JIS conversion for readable comparisons, paths
// of the build and source trees.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TestLogRecord {
  std::string kind;
  std::string caption;  // Shift-JIS as the engine held it
  bool captionNull = false;
  std::string text;     // Shift-JIS
  bool hasCode = false;
  int64_t code = 0;
};

// Parses a KZ_TEST_LOG file; a missing file gives no records.
std::vector<TestLogRecord> ReadTestLog(const std::string& path);

// The KEY=VALUE words of a record's text (the engine's "layer" records).
std::map<std::string, std::string> ParseRecordValues(const std::string& text);

// The numbers of a comma list after a marker in a script's text ("KEYS,1,2|"
// -> {1, 2}); the list ends at '|', the text's end or an item that is no number.
std::vector<long long> ListNumbersAfter(const std::string& text, const std::string& marker);

// One line per record (kind, code, text in UTF-8), for failure messages.
std::string DescribeRecords(const std::vector<TestLogRecord>& records);

// Shift-JIS (code page 932) to UTF-8; throws nothing, bad bytes become '?'.
std::string SjisToUtf8(const std::string& sjis);

// A fresh folder under the system's temporary folder, removed with its
// contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative name by the platform's separator.
  std::string Join(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// Build and source trees as seen by this process (under Wine, as Z:\ paths).
std::string BinaryDir();
std::string SourceDir();

// True when this run is emulated (QX_EMULATED=1: the 32-bit program on a
// machine that runs no 32-bit code), where times judge nothing.
bool RunIsEmulated();
// A wait for a program that only guards against a hang: several times as
// long under emulation, where a loaded machine runs the program many times
// slower than the twin.
uint32_t HangGuardMs(uint32_t ms);
// A test that judges time, or waits with a timeout tuned to real speed,
// skips itself under emulation, saying why; it is judged in the twin.
#define QX_SKIP_WHEN_EMULATED()                                                               \
  do {                                                                                        \
    if (RunIsEmulated()) GTEST_SKIP() << "judges time, and this run is emulated (QX_EMULATED)"; \
  } while (0)
