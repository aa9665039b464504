// The author tools' file access: whole inputs read with a reason for every
// refusal (missing, a folder, unreadable, larger than a tool can hold), and
// outputs written through files/atomic_file.h, so a failed write never
// leaves half a file or costs the old one. Also the exit codes and message
// form the tools share: "TOOL: FILE: reason" on stderr.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Exit codes of every tool.
constexpr int kToolOk = 0;
constexpr int kToolFailed = 1;    // the work could not be done
constexpr int kToolUsage = 2;     // the command line is wrong

// Largest input any tool reads whole: the formats' offsets are 32-bit.
constexpr uint64_t kToolInputMax = 0x7FFFFFFFu;

// Reads a whole file. false with *reason ("no such file", "is a folder",
// "is larger than ..." or the system's reason) when it cannot.
bool ReadToolInput(const std::string& path, std::vector<uint8_t>* out, std::string* reason,
                   uint64_t limit = kToolInputMax);
// Reads exactly size bytes: a shorter source, or one holding more (an
// endless device included), is refused with its reason.
bool ReadToolInputExactly(const std::string& path, uint64_t size, std::vector<uint8_t>* out, std::string* reason);

// Writes a whole file through a temporary "<path>.qxpart"; false with the
// system's reason.
bool WriteToolOutput(const std::string& path, const void* data, size_t size, std::string* reason);
inline bool WriteToolOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* reason) {
  return WriteToolOutput(path, bytes.data(), bytes.size(), reason);
}

// Called first by every tool: a write past a file-size limit then fails with
// its reason (EFBIG) instead of the signal killing the tool halfway.
void PrepareToolProcess();

// True when any argument asks for help ("--help" or "-h"): a tool then
// prints its usage and does nothing else, wherever the request stands (after
// an option that takes a value, it would otherwise become a file name).
bool AsksForHelp(int argc, char** argv);

// Prints "TOOL: MESSAGE" to stderr and gives code.
int ToolMessage(const char* tool, int code, const std::string& message);
