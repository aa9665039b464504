/*
 * Gives the tests their common ground: the engine's test log read into records, temporary folders,
 * whole-file reads and writes, settings from the environment and small parsers for record texts.
 * ReadTestLog takes the file through ReadFileBytes, splits it into lines and tab-separated fields
 * and undoes the escapes; the parsers then take numbers or name=value pairs out of a text.
 */
#include "test_support.h"
#include <atomic>
#include <ctime>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// A field that is exactly a backslash and a 0 stands for a null string, which wasNull tells apart
// from an empty one. Elsewhere a backslash gives n, r and t their control characters and any other
// character itself; a lone backslash at the end stays.
static std::string Unescape(const std::string& s, bool* wasNull) {
  if (wasNull) *wasNull = (s == "\\0");
  if (s == "\\0") return "";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A file that cannot be opened reads as empty and so gives no records.
std::vector<TestLogRecord> ReadTestLog(const std::string& path) {
  std::vector<TestLogRecord> out;
  std::string data = ReadFileBytes(path);
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    // Empty fields are kept, so positions hold: "a", tab, tab, "b" gives three fields.
    for (;;) {
      size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Kind, caption, text and code are all needed; a shorter line is skipped, and fields past the
    // fourth are ignored.
    if (f.size() < 4) continue;
    TestLogRecord r;
    r.kind = f[0];
    r.caption = Unescape(f[1], &r.captionNull);
    r.text = Unescape(f[2], nullptr);
    r.hasCode = !f[3].empty();
    if (r.hasCode) r.code = std::strtoll(f[3].c_str(), nullptr, 10);
    out.push_back(r);
  }
  return out;
}

std::string DescribeRecords(const std::vector<TestLogRecord>& records) {
  std::string s;
  for (const auto& x : records) s += x.kind + " " + std::to_string(x.code) + " " + SjisToUtf8(x.text) + "\n";
  return s;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // Unique across processes running at once (clock) and within one (counter).
  static const unsigned salt = std::random_device{}();
  auto stamp = (long long)std::time(nullptr) * 1000003LL + salt;
  fs::path p = fs::temp_directory_path() /
               ("qxtest-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(p);
  path_ = p.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::Join(const std::string& name) const { return (fs::path(path_) / name).string(); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)f;
}

static std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return "";
  std::string p = v;
#ifdef _WIN32
  // CTest hands over Unix paths; Wine shows the Unix root as drive Z:.
  if (!p.empty() && p[0] == '/') {
    p = "Z:" + p;
    for (char& c : p)
      if (c == '/') c = '\\';
  }
#endif
  return p;
}

std::string BinaryDir() { return EnvPath("QX_BINARY_DIR"); }
std::string SourceDir() { return EnvPath("QX_SOURCE_DIR"); }

bool RunIsEmulated() {
  const char* v = std::getenv("QX_EMULATED");
  return v && *v && std::strcmp(v, "0") != 0;
}

// Under emulation a limit of 5000 becomes 20000.
uint32_t HangGuardMs(uint32_t ms) { return RunIsEmulated() ? ms * 4 : ms; }

// Reads the comma-led numbers right after the first marker: with marker "w", "w,10,20|x" gives 10
// and 20. The list ends at the bar or at an item that does not start with a number, so "w,10,a,20"
// gives only 10.
std::vector<long long> ListNumbersAfter(const std::string& text, const std::string& marker) {
  std::vector<long long> out;
  size_t p = text.find(marker);
  if (p == std::string::npos) return out;
  p += marker.size();
  while (p < text.size() && text[p] == ',') {
    size_t e = text.find_first_of(",|", p + 1);
    std::string item = text.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    char* end = nullptr;
    long long v = strtoll(item.c_str(), &end, 10);
    if (end == item.c_str()) break;
    out.push_back(v);
    p = e == std::string::npos ? text.size() : e;
  }
  return out;
}

std::map<std::string, std::string> ParseRecordValues(const std::string& text) {
  std::map<std::string, std::string> v;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    size_t eq = word.find('=');
    // The first '=' splits the word, so "b=x=y" gives b the value "x=y"; a word without one is
    // skipped, and a repeated name keeps its last value.
    if (eq != std::string::npos) v[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return v;
}
