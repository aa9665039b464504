// Save-data files and memory slots: the section table of a new file, append
// and in-place rewrite, round trips of variables, sets and layer images, the
// slot image and the slot set of DNO 1024, every refusal of a damaged file,
// interrupted writes that never cost the old file, and seeded mutations of
// the reader.
#include <random>

#include <unistd.h>

#include <cerrno>

#include "files/compression.h"
#include "core/file_system.h"
#include "files/save_data.h"
#include "vm/save_sections.h"
#include "files/save_file_io.h"
#include "../files/files_fixture.h"
#include "core/user_settings.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/save_commands.h"
#include "vm/variables.h"
#include "engine_fixture.h"

namespace {

// Variable numbers used as fixtures. They show up again as raw bytes in the expected files: 1000
// is 0x03E8, stored as E8 03, and 1003 is 0x03EB, stored as EB 03.
constexpr uint32_t kInts = 1000, kStrs = 1001, kDbl = 1002, kInt1 = 1003, kStrs2 = 1004;

// Reads a little-endian word byte by byte, so alignment does not matter. The casts to uint8_t stop
// a negative char from spreading sign bits into the result, and the top byte is widened to
// unsigned before the shift by 24. The caller must ensure that at + 3 lies inside the string.
uint32_t U32(const std::string& b, size_t at) {
  return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 | (uint32_t)(uint8_t)b[at + 3] << 24;
}
// Overwrites four bytes in place and never grows the string, so the word must already exist. The
// damage tests rely on this to change one field while the offsets of the others stay valid.
void Put32(std::string* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = (char)(v >> (8 * k));
}
std::string Le32(uint32_t v) {
  std::string s(4, 0);
  Put32(&s, 0, v);
  return s;
}
std::string Le64(uint64_t v) { return Le32((uint32_t)v) + Le32((uint32_t)(v >> 32)); }

// Step at which the next save is made to fail. The value -1 matches none of the steps the tests
// count from 0. It is a global because the hook is a plain function pointer and cannot capture.
int g_failAt = -1;
int FailAt(int step) { return step == g_failAt; }
// The open of any save fails as for a file another program holds.
int HeldElsewhere(const char* path) { return strstr(path, ".sd") ? EACCES : 0; }

class SaveDataTest : public FilesTest {
 protected:
  // Blocks, slots and hooks are process-wide globals, so they are cleared first in case an earlier
  // test left something behind. The variable table must be allocated before Declare, which writes
  // straight into its records.
  void SetUp() override {
    FilesTest::SetUp();
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    g_SaveFaultHook = nullptr;
    g_OpenFaultHook = nullptr;
    g_failAt = -1;
    strcpy(g_SaveFolder, "save\\");
    ASSERT_EQ(AllocVariableTable(1100), 0);
    Declare(kInts, kVarInt, {3});
    Declare(kStrs, kVarString, {2});
    Declare(kDbl, kVarFloat, {});
    Declare(kInt1, kVarInt, {});
    Declare(kStrs2, kVarString, {2});
    // The attributes are spread so that a set must match on both keys: kStrs and kStrs2 share the
    // string type but differ in attribute, while kStrs2 and kInts share attribute 1 but differ in
    // type.
    g_VariableTable[kStrs].attribute = 2;
    g_VariableTable[kStrs2].attribute = 1;
    g_VariableTable[kInts].attribute = 1;
    SetInts({11, -22, 33});
    StoreStringElement(kStrs, 0, "alpha", 5);
    StoreStringElement(kStrs, 1, "", 0);
    g_VariableTable[kDbl].doubles[0] = 2.5;
    g_VariableTable[kInt1].ints[0] = 7;
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  void TearDown() override {
    ResetSceneFloor();
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    FreeVariableTable();
    g_SaveFaultHook = nullptr;
    g_OpenFaultHook = nullptr;
    FilesTest::TearDown();
  }
  // The dimensions go into the record before the Init call, because that call receives only the
  // number and a starting value and has nowhere else to learn the element count. An empty dims
  // declares a single value without dimensions.
  static void Declare(uint32_t n, VariableType t, std::vector<uint32_t> dims) {
    VariableRecord* v = &g_VariableTable[n];
    v->dimCount = (int8_t)dims.size();
    for (size_t k = 0; k < dims.size(); ++k) v->dims[k] = dims[k];
    if (t == kVarInt) InitIntVariable(n, 0);
    if (t == kVarFloat) InitFloatVariable(n, 0);
    if (t == kVarString) InitStringVariable(n, "", 0);
  }
  // Writes from element 0 without a bounds check, so no more than the three values declared for
  // kInts may be passed.
  static void SetInts(std::vector<int64_t> values) {
    for (size_t k = 0; k < values.size(); ++k) g_VariableTable[kInts].ints[k] = values[k];
  }
  std::string File(const char* name) { return ReadFileBytes(dir_.Join(std::string("save/") + name)); }
  static SaveCommandNames Names() { return SaveCommandNames{"SAVE", "DNO", "slot01"}; }
  // Takes the engine's backslash path, while File reads the same file through the host path under
  // dir_. It writes whatever blocks are filled at that moment, so the Build calls must come first.
  int Write(const char* name) { return WriteBlocksToFile((std::string("save\\") + name).c_str(), Names()); }
  // Reads section dno from the file and restores it into the variable.
  int Load(const char* name, int dno, uint32_t variable, bool whole = true, int64_t element = 0) {
    LoadedSection s{};
    if (ReadSectionFromFile((std::string("save\\") + name).c_str(), dno, Names(), &s) != 0) return -1;
    int r = RestoreVariable(variable, whole, element, s.payload, s.length, "slot01", "LOAD");
    free(s.payload);
    return r;
  }
  // Unpacks the payload behind the 16-byte section header, using the stored size at +8 and the
  // unpacked size at +12. The spare byte keeps the buffer from being empty when the size is 0.
  // Snappy takes the buffer's capacity in produced and returns the real length there, so a wrong
  // size word shows in the returned string.
  static std::string Uncompressed(const std::string& file, uint32_t offset) {
    uint32_t stored = U32(file, offset + 8), size = U32(file, offset + 12);
    std::vector<uint8_t> out(size + 1);
    uint32_t produced = size;
    EXPECT_EQ(g_SnappyUncompress((const uint8_t*)file.data() + offset + 16, stored, out.data(), &produced), 0);
    return std::string((const char*)out.data(), produced);
  }
  // Cuts out a section with its header: 16 bytes plus the stored size at +8. A section does not
  // contain its own offset, so the result can be compared between files where it sits at different
  // places.
  static std::string Section(const std::string& file, uint32_t offset) {
    return file.substr(offset, 16 + U32(file, offset + 8));
  }
};

TEST_F(SaveDataTest, NewFileHoldsSectionsInDnoOrderBehindTheTable) {
  // DNO 5 is built before DNO 3, so the order found in the file must come from the numbers and not
  // from the order of the calls.
  ASSERT_EQ(BuildVariableSection(5, kStrs, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(3, kInts, false, 1), 0);
  ASSERT_EQ(Write("slot01.sd"), 0);
  std::string f = File("slot01.sd");
  // 4112 is the 16-byte head plus 1024 table entries of 4 bytes. The assertion also guards the
  // fixed-offset reads that follow, which would run off a shorter file.
  ASSERT_GE(f.size(), 4112u);
  EXPECT_EQ(f.substr(0, 4), "KZSD");
  EXPECT_EQ(U32(f, 4), 480u);
  EXPECT_EQ(U32(f, 8), 2u);
  EXPECT_EQ(U32(f, 12), 1024u);
  // The table entry for DNO d lies at 12 + 4 * d, since numbering starts at 1 and the table at
  // byte 16: DNO 3 is at 24 and DNO 5 at 32. An entry of 0 means the section is absent.
  uint32_t at3 = U32(f, 24), at5 = U32(f, 32);
  EXPECT_EQ(at3, 4112u);
  for (uint32_t d = 1; d <= 1024; ++d)
    if (d != 3 && d != 5) {
      EXPECT_EQ(U32(f, 12 + 4 * d), 0u) << d;
    }
  // Section of DNO 3: one element, so no dimensions and 8 data bytes.
  EXPECT_EQ(U32(f, at3), 3u);
  // Kind 0 for a single variable, a byte of 1, then the variable number 1000 in two bytes. The
  // length 4 is given explicitly because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_EQ(f.substr(at3 + 4, 4), std::string("\x00\x01\xE8\x03", 4));
  // A record is type, dimension count, the dimensions, data byte count and data. Here that is type
  // 1, no dimensions and 8 bytes holding -22, which is element 1 of kInts.
  std::string element = Le32(1) + Le32(0) + Le32(8) + Le64((uint64_t)-22);
  EXPECT_EQ(U32(f, at3 + 12), element.size());
  EXPECT_EQ(Uncompressed(f, at3), element);
  EXPECT_EQ(at5, at3 + 16 + U32(f, at3 + 8));
  EXPECT_EQ(U32(f, at5), 5u);
  // Strings are stored as a 4-byte length and the bytes without a terminator. "alpha" takes 4 + 5
  // = 9 bytes and the empty second element 4, so the data count is 13.
  std::string whole = Le32(3) + Le32(1) + Le32(2) + Le32(9 + 4) + Le32(5) + "alpha" + Le32(0);
  EXPECT_EQ(Uncompressed(f, at5), whole);
  // The last section must end exactly at the end of the file, so padding or trailing bytes would
  // fail here.
  EXPECT_EQ(f.size(), at5 + 16 + U32(f, at5 + 8));
  // Writing empties the blocks; no temporary file is left beside the save.
  for (const DataBlock& b : g_DataBlocks) EXPECT_EQ(b.length, 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("save/slot01.sd.tmp")));
}

// Three writes to the same file: the first creates it, the second adds numbers it lacks, the third
// replaces one it holds. Snapshots taken after each write are compared section by section, so an
// unwanted change to a neighbour shows up.
TEST_F(SaveDataTest, AppendsNewDnosAndRewritesHeldOnesInPlace) {
  ASSERT_EQ(BuildVariableSection(1, kInts, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, kStrs, true, 0), 0);
  ASSERT_EQ(Write("a.sd"), 0);
  std::string before = File("a.sd");
  // Two appended sections each record their own DNO word.
  ASSERT_EQ(BuildVariableSection(9, kDbl, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(7, kInt1, true, 0), 0);
  ASSERT_EQ(Write("a.sd"), 0);
  std::string appended = File("a.sd");
  EXPECT_EQ(U32(appended, 8), 4u);
  // Only the bytes behind the table are compared, because the count and the table entries must
  // change when sections are added.
  EXPECT_EQ(appended.substr(4112, before.size() - 4112), before.substr(4112));
  uint32_t at7 = U32(appended, 12 + 28), at9 = U32(appended, 12 + 36);
  EXPECT_EQ(at7, before.size());
  EXPECT_EQ(U32(appended, at7), 7u);
  EXPECT_EQ(at9, at7 + 16 + U32(appended, at7 + 8));
  EXPECT_EQ(U32(appended, at9), 9u);

  // DNO 2 again, longer: replaced where it was, count unchanged, the
  // others byte-identical.
  StoreStringElement(kStrs, 1, "a much longer second element", 28);
  ASSERT_EQ(BuildVariableSection(2, kStrs, true, 0), 0);
  ASSERT_EQ(Write("a.sd"), 0);
  std::string rewritten = File("a.sd");
  EXPECT_EQ(U32(rewritten, 8), 4u);
  uint32_t at2 = U32(rewritten, 20);
  // DNO 2 keeps its offset because only DNO 1 lies before it, and that section does not change.
  EXPECT_EQ(at2, U32(appended, 20));
  for (uint32_t d : {1u, 7u, 9u})
    EXPECT_EQ(Section(rewritten, U32(rewritten, 12 + 4 * d)), Section(appended, U32(appended, 12 + 4 * d))) << d;
  // Sections behind the replaced one move by the difference in stored size. If DNO 2 grew from 30
  // to 50 stored bytes, for example, DNO 7 would start 20 bytes later, and its table entry must
  // follow.
  EXPECT_EQ(U32(rewritten, 12 + 28), at7 + (U32(rewritten, at2 + 8) - U32(appended, at2 + 8)));

  // Both elements are overwritten first, so the loaded text can only have come from the file.
  StoreStringElement(kStrs, 0, "x", 1);
  StoreStringElement(kStrs, 1, "y", 1);
  ASSERT_EQ(Load("a.sd", 2, kStrs), 0);
  EXPECT_STREQ(GetStringElement(kStrs, 1), "a much longer second element");
  EXPECT_STREQ(GetStringElement(kStrs, 0), "alpha");
  EXPECT_TRUE(Codes().empty());
}

// Four sections cover whole variables and single elements. The variables are changed between save
// and load, so each check sees a restored value and not a leftover one.
TEST_F(SaveDataTest, VariablesRoundTripWholeAndByElement) {
  ASSERT_EQ(BuildVariableSection(1, kInts, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, kStrs, false, 0), 0);
  ASSERT_EQ(BuildVariableSection(3, kDbl, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(4, kInts, false, 2), 0);
  ASSERT_EQ(Write("v"), 0);  // a name without ".sd" is the caller's business here
  SetInts({0, 0, 0});
  StoreStringElement(kStrs, 0, "zz", 2);
  StoreStringElement(kStrs, 1, "keep", 4);
  g_VariableTable[kDbl].doubles[0] = 0;
  ASSERT_EQ(Load("v", 1, kInts), 0);
  EXPECT_EQ(GetIntElement(kInts, 0), 11);
  EXPECT_EQ(GetIntElement(kInts, 1), -22);
  EXPECT_EQ(GetIntElement(kInts, 2), 33);
  // One saved string element goes into exactly the element named.
  ASSERT_EQ(Load("v", 2, kStrs, false, 1), 0);
  EXPECT_STREQ(GetStringElement(kStrs, 0), "zz");
  EXPECT_STREQ(GetStringElement(kStrs, 1), "alpha");
  ASSERT_EQ(Load("v", 3, kDbl), 0);
  EXPECT_EQ(GetDoubleElement(kDbl, 0), 2.5);
  SetInts({0, 0, 0});
  // DNO 4 holds the former element 2, the value 33, and is loaded into element 0.
  ASSERT_EQ(Load("v", 4, kInts, false, 0), 0);
  EXPECT_EQ(GetIntElement(kInts, 0), 33);
  EXPECT_EQ(GetIntElement(kInts, 1), 0);
  // An element past the end is skipped without touching anything.
  ASSERT_EQ(Load("v", 4, kInts, false, 3), 0);
  EXPECT_TRUE(Codes().empty());
}

// Checks the stored bytes first and then walks the set record by record. In a set the section
// payload is not compressed as a whole: each record has its own 12-byte header and its own
// compressed data.
TEST_F(SaveDataTest, VariableSetsHoldTheMatchingTypeAndAttribute) {
  // Selectors 6 and 15 give type 3 and attribute 2: only kStrs.
  ASSERT_EQ(BuildVariableSetSection(6, 3, 2), 0);
  ASSERT_EQ(Write("set.sd"), 0);
  std::string f = File("set.sd");
  uint32_t at = U32(f, 12 + 24);
  EXPECT_EQ((uint8_t)f[at + 4], 2);
  uint32_t stored = U32(f, at + 8);
  // The section's stored size covers the record header as well, so the record's own stored size is
  // exactly 12 less. A second record would make the difference larger.
  EXPECT_EQ(U32(f, at + 16 + 4), stored - 12);  // one record
  EXPECT_EQ((uint8_t)f[at + 16 + 2] | (uint8_t)f[at + 16 + 3] << 8, (int)kStrs);
  // kStrs is emptied so that its restore can be seen. kStrs2 gets a new value that must survive,
  // because its attribute 1 keeps it out of the set.
  StoreStringElement(kStrs, 0, "", 0);
  StoreStringElement(kStrs2, 0, "other", 5);
  LoadedSection s{};
  ASSERT_EQ(ReadSectionFromFile("save\\set.sd", 6, Names(), &s), 0);
  uint32_t pos = 0;
  SetRecord rec{};
  // NextSetRecord moves pos past the record and returns 1 while there is one and 0 at the end. The
  // data it hands out is separate from the section payload and must be freed for each record.
  ASSERT_EQ(NextSetRecord(s.payload, s.length, &pos, &rec), 1);
  EXPECT_EQ(rec.variable, kStrs);
  EXPECT_EQ(RestoreVariable(rec.variable, true, 0, rec.data, rec.length, "set", "LOAD"), 0);
  free(rec.data);
  EXPECT_EQ(NextSetRecord(s.payload, s.length, &pos, &rec), 0);
  free(s.payload);
  EXPECT_STREQ(GetStringElement(kStrs, 0), "alpha");
  EXPECT_STREQ(GetStringElement(kStrs2, 0), "other");
}

TEST_F(SaveDataTest, LayerImageRoundTripReplacesTheNode) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/bg", 0, 5);
  LayerImage* r = AttachNewLayerRecord(node);
  ASSERT_NE(r, nullptr);
  uint32_t* px = AllocPixelBuffer(nullptr, 3, 2, nullptr);
  ASSERT_NE(px, nullptr);
  // The colour bytes differ from one another and from pixel to pixel; pixel 5, for example, is
  // 0xFF050A0F. Swapped channels or a shifted row would therefore be noticed.
  for (int k = 0; k < 6; ++k) px[k] = 0xFF000000u | (uint32_t)(k * 0x010203);
  InstallImageBuffer(r, px, 3, 2);
  // Position and opacity are set to unusual values only to show below that loading does not bring
  // them back.
  r->x = 40;
  r->opacity = 17;
  ASSERT_EQ(BuildLayerSection(8, r), 0);
  ASSERT_EQ(Write("l.sd"), 0);
  std::string f = File("l.sd");
  uint32_t at = U32(f, 12 + 32);
  EXPECT_EQ((uint8_t)f[at + 4], 1);
  // Two size words (8 bytes), the layer record (1680) and 3 * 2 pixels of 4 bytes (24) make 1712
  // bytes.
  EXPECT_EQ(U32(f, at + 12), 8u + 1680u + 24u);

  LoadedSection s{};
  ASSERT_EQ(ReadSectionFromFile("save\\l.sd", 8, Names(), &s), 0);
  ASSERT_EQ(s.kind, 1);
  ASSERT_EQ(RestoreLayerImage(node, "W0/bg", s.payload, s.length), 0);
  free(s.payload);
  // The layer is looked up again by its path because the restore replaces the node. The old
  // pointer must not be used after a successful call.
  ObjectNode* fresh = FindObjectByPath(g_LayerTree, "W0/bg", 0);
  ASSERT_NE(fresh, nullptr);
  LayerImage* n = LayerOf(fresh);
  EXPECT_EQ(n->width, 3);
  EXPECT_EQ(n->height, 2);
  EXPECT_EQ(n->x, 0);  // properties are a new layer's
  EXPECT_NE(n->opacity, 17);
  EXPECT_EQ(fresh->z, 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(n->pixels[k], 0xFF000000u | (uint32_t)(k * 0x010203)) << k;
  EXPECT_TRUE(Codes().empty());
}

// Breaks one field of a valid payload at a time. Getting the same node pointer back proves that
// the refusal came before the replacement, and it also lets one node serve all cases.
TEST_F(SaveDataTest, DamagedLayerSectionsAreRefusedBeforeTheNodeIsTouched) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/bg", 0, 5);
  ASSERT_NE(AttachNewLayerRecord(node), nullptr);
  // Layout of a layer payload: record size, pixel byte count (3 * 4 * 2 = 24), the record, the
  // pixels. Width and height sit at 136 and 140 inside the record, so 8 is added for the two
  // leading words.
  std::string good = Le32(1680) + Le32(3 * 4 * 2) + std::string(1680, '\0') + std::string(24, '\x5A');
  Put32(&good, 8 + 136, 3);
  Put32(&good, 8 + 140, 2);
  struct Case {
    const char* what;
    size_t at;  // where to put value (npos: truncate by value bytes)
    uint32_t value;
    uint32_t code;
  } cases[] = {
      {"record size", 0, 1600, 108110},        {"pixel count", 4, 25, 108110},
      {"zero width", 8 + 136, 0, 108110},      {"negative height", 8 + 140, 0xFFFFFFFFu, 108110},
      {"height past the 32-bit pixel count", 8 + 140, 0x40000000u, 108110},
      {"huge width", 8 + 136, 9000, 100010},
      {"pixels cut short", std::string::npos, 5, 108110},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    if (c.at == std::string::npos)
      bad.resize(bad.size() - c.value);
    else
      Put32(&bad, c.at, c.value);
    RecordedReports().clear();
    EXPECT_EQ(RestoreLayerImage(node, "W0/bg", (const uint8_t*)bad.data(), bad.size()), -1) << c.what;
    EXPECT_EQ(Codes().back(), c.code) << c.what;
    EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/bg", 0), node) << c.what;
  }
}

// Covers three things in turn: a slot holds the same bytes as a new file, all slots survive the
// trip through DNO 1024, and a damaged slot set changes none of them.
TEST_F(SaveDataTest, SlotImageEqualsANewFileAndTheSlotSetRoundTrips) {
  ASSERT_EQ(BuildVariableSection(3, kInts, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(1022, kStrs, true, 0), 0);
  ASSERT_EQ(WriteBlocksToSlot(4), 0);
  // The same two sections are built a second time, so that the file is made from the same input as
  // the slot.
  ASSERT_EQ(BuildVariableSection(3, kInts, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(1022, kStrs, true, 0), 0);
  ASSERT_EQ(Write("f.sd"), 0);
  std::string f = File("f.sd");
  const MemorySaveSlot& s4 = g_MemorySaveSlots[4];
  // writePosition is the number of bytes in use. The capacity may be larger, so only the used part
  // is compared with the file.
  ASSERT_EQ(s4.writePosition, f.size());
  EXPECT_GE(s4.capacity, kSlotMinimumCapacity);
  EXPECT_TRUE(std::string((const char*)s4.data, s4.writePosition) == f);

  // Block 1023 is never put into a slot.
  ASSERT_EQ(BuildVariableSection(1023, kDbl, true, 0), 0);
  ASSERT_EQ(WriteBlocksToSlot(5), 0);
  // The slot still gets a full head and table, but its section count at byte 8 is 0.
  EXPECT_EQ(U32(std::string((const char*)g_MemorySaveSlots[5].data, 4112), 8), 0u);

  // Every slot filled, packed into DNO 1024 and written; a new run loads them back.
  FreeMemorySaveSlots();
  std::vector<std::string> images(kMemorySlotCount);
  for (int m = 0; m < kMemorySlotCount; ++m) {
    if (m % 3 == 2) continue;  // some slots stay empty
    // The value names its slot, so an image that lands in the wrong slot is noticed. The DNO 1 + m
    // % 1000 stays within 1 to 1000 and clear of the special numbers 1023 and 1024.
    g_VariableTable[kInt1].ints[0] = m * 1000 + 1;
    ASSERT_EQ(BuildVariableSection(1 + m % 1000, kInt1, true, 0), 0);
    ASSERT_EQ(WriteBlocksToSlot(m), 0);
    images[m].assign((const char*)g_MemorySaveSlots[m].data, g_MemorySaveSlots[m].writePosition);
  }
  ASSERT_EQ(PackMemorySlotsToBlock(), 0);
  ASSERT_EQ(Write("m.sd"), 0);
  // The slots are dropped so that the comparison below can only succeed with images read back from
  // the file.
  FreeMemorySaveSlots();
  LoadedSection s{};
  ASSERT_EQ(ReadSectionFromFile("save\\m.sd", 1024, Names(), &s), 0);
  // Reading DNO 1024 fills the memory slots directly. The caller learns this from slotSet, and
  // there is no variable or layer to restore afterwards.
  EXPECT_TRUE(s.slotSet);
  // The skipped slots are compared too: their images entry is an empty string, so they must come
  // back with a write position of 0.
  for (int m = 0; m < kMemorySlotCount; ++m)
    EXPECT_TRUE(std::string((const char*)g_MemorySaveSlots[m].data, g_MemorySaveSlots[m].writePosition) == images[m])
        << m;
  // A damaged slot set is refused whole: the slots stay as they were.
  std::string m = File("m.sd");
  // Entry 1024 of the table is at 12 + 4096 = 4108. Adding 16 skips the section header, so entries
  // points at the first word of the slot data, the image length of slot 0.
  uint32_t entries = U32(m, 12 + 4 * 1024) + 16;
  // The first length reaches far past the end of the data. The second fits, but 5 bytes cannot
  // hold the 4112 bytes of head and table that an image starts with.
  for (uint32_t length : {0xFFFFFF00u, 5u}) {
    std::string bad = m;
    Put32(&bad, entries + 8 * 0 + 0, length);  // slot 0 (holds an image)
    ASSERT_NO_FATAL_FAILURE(WriteRaw("save/bad.sd", std::vector<uint8_t>(bad.begin(), bad.end())));
    RecordedReports().clear();
    EXPECT_EQ(ReadSectionFromFile("save\\bad.sd", 1024, Names(), &s), -1);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{0});
    EXPECT_TRUE(std::string((const char*)g_MemorySaveSlots[0].data, g_MemorySaveSlots[0].writePosition) == images[0]);
  }
  RecordedReports().clear();
  // Slot 301 was filled because 301 % 3 is 1. Its DNO is 1 + 301 = 302 and its value 301 * 1000 +
  // 1 = 301001. Reading it here also shows that the two refused loads left the slots usable.
  ASSERT_EQ(ReadSectionFromSlot(301, 302, Names(), &s), 0);
  ASSERT_EQ(RestoreVariable(kInt1, true, 0, s.payload, s.length, "(mem)", "LOAD"), 0);
  free(s.payload);
  EXPECT_EQ(GetIntElement(kInt1, 0), 301001);
  EXPECT_TRUE(Codes().empty());
}

// A small valid file and the bytes to break in it.
TEST_F(SaveDataTest, DamagedFilesGiveTheirNumberedErrors) {
  ASSERT_EQ(BuildVariableSection(1, kInts, true, 0), 0);
  ASSERT_EQ(Write("g.sd"), 0);
  const std::string good = File("g.sd");
  // Each case changes a fresh copy of the file. Offset 16 is the table entry of DNO 1, and 4112 is
  // its section header: kind at +4, stored size at +8, unpacked size at +12, payload from +16. The
  // absent section needs no damage, only a number the file does not hold.
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    int dno;
    uint32_t code;  // 0: a message box
  } cases[] = {
      {"magic", [](std::string* b) { (*b)[0] = 'X'; }, 1, 108030},
      {"version", [](std::string* b) { Put32(b, 4, 479); }, 1, 108040},
      {"short header", [](std::string* b) { b->resize(100); }, 1, 108030},
      {"absent dno", [](std::string*) {}, 2, 102110},
      {"offset past end", [](std::string* b) { Put32(b, 16, 1u << 30); }, 1, 102110},
      {"offset into header", [](std::string* b) { Put32(b, 16, 20); }, 1, 102110},
      {"stored size past end", [](std::string* b) { Put32(b, 4112 + 8, U32(*b, 4112 + 8) + 1); }, 1, 102110},
      {"uncompressed size wrong", [](std::string* b) { Put32(b, 4112 + 12, U32(*b, 4112 + 12) + 1); }, 1, 0},
      {"uncompressed size huge", [](std::string* b) { Put32(b, 4112 + 12, 0xFFFFFFF0u); }, 1, 108070},
      {"size beyond any expansion", [](std::string* b) { Put32(b, 4112 + 12, 30000000); }, 1, 0},
      {"payload garbage", [](std::string* b) { (*b)[4112 + 16] = (char)0xFF; }, 1, 0},
      {"unknown kind", [](std::string* b) { (*b)[4112 + 4] = 9; }, 1, 900000},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.damage(&bad);
    ASSERT_NO_FATAL_FAILURE(WriteRaw("save/bad.sd", std::vector<uint8_t>(bad.begin(), bad.end())));
    RecordedReports().clear();
    LoadedSection s{};
    EXPECT_EQ(ReadSectionFromFile("save\\bad.sd", c.dno, Names(), &s), -1) << c.what;
    // A failed read leaves no payload behind, so callers may return early without freeing
    // anything.
    EXPECT_EQ(s.payload, nullptr) << c.what;
    // Exactly one report is wanted, since a single fault must not set off a chain of messages. The
    // assertion also guards the index in the next line.
    ASSERT_EQ(Codes().size(), 1u) << c.what;
    EXPECT_EQ(Codes()[0], c.code) << c.what;
  }
  // No file and a slot never written are absent sections, not crashes.
  LoadedSection s{};
  RecordedReports().clear();
  EXPECT_EQ(ReadSectionFromFile("save\\none.sd", 1, Names(), &s), -1);
  EXPECT_EQ(ReadSectionFromSlot(17, 1, Names(), &s), -1);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{102110, 102110}));
}

TEST_F(SaveDataTest, VariableRecordsThatDoNotFitTheTargetAreRefused) {
  // Builds a record with a byte count chosen independently of the data, so that a case can make
  // the two disagree.
  auto rec = [](uint32_t type, std::vector<uint32_t> dims, uint32_t bytes, std::string data) {
    std::string r = Le32(type) + Le32((uint32_t)dims.size());
    for (uint32_t d : dims) r += Le32(d);
    return r + Le32(bytes) + data;
  };
  std::string three = Le64(1) + Le64(2) + Le64(3);
  struct Case {
    const char* what;
    uint32_t variable;
    bool whole;
    std::string record;
    uint32_t code;
  } cases[] = {
      {"type differs", kInts, true, rec(2, {3}, 24, three), 102120},
      {"type unknown", kInts, true, rec(4, {3}, 24, three), 900000},
      {"nine dimensions", kInts, true, rec(1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8, Le64(1)), 900000},
      {"byte count too big", kInts, true, rec(1, {3}, 40000001, three), 108070},
      {"dimension count", kInts, true, rec(1, {3, 1}, 24, three), 108080},
      {"dimension size", kInts, true, rec(1, {4}, 32, three + Le64(4)), 108090},
      {"element with dimensions", kInt1, false, rec(1, {1}, 8, Le64(1)), 108080},
      {"data shorter than its count", kInts, true, rec(1, {3}, 24, Le64(1)), 900000},
      {"numeric count wrong", kInts, true, rec(1, {3}, 16, Le64(1) + Le64(2)), 900000},
      {"string past the data", kStrs, true, rec(3, {2}, 8, Le32(1) + "a" + Le32(9)), 900000},
      {"string over 4096", kStrs, true, rec(3, {2}, 4 + 4097 + 4, Le32(4097) + std::string(4097, 'q') + Le32(0)), 0},
      {"record cut", kInts, true, std::string("\x01\x00\x00", 3), 900000},
      {"variable outside the table", 60000, true, rec(1, {}, 8, Le64(1)), 900000},
  };
  for (const Case& c : cases) {
    RecordedReports().clear();
    // The old values are put back before each case, so a partial store is blamed on the case that
    // caused it.
    SetInts({11, -22, 33});
    EXPECT_EQ(RestoreVariable(c.variable, c.whole, 0, (const uint8_t*)c.record.data(), c.record.size(), "slot01",
                              "LOAD"),
              -1)
        << c.what;
    ASSERT_EQ(Codes().size(), 1u) << c.what;
    EXPECT_EQ(Codes()[0], c.code) << c.what;
    EXPECT_EQ(GetIntElement(kInts, 0), 11) << c.what;
    EXPECT_STREQ(GetStringElement(kStrs, 0), "alpha") << c.what;  // nothing stored before the refusal
  }
}

// What the save accepts, the load takes back; what the load would refuse,
// the save refuses, leaving its block empty (so nothing half-saved reaches
// a file).
TEST_F(SaveDataTest, WhatALoadWouldRefuseIsRefusedAtSave) {
  // A set record stores the variable number in two bytes. 65535 is the largest that fits, while
  // 65536 would be cut down to 0 and name another variable.
  constexpr uint32_t kBig = 1010, kHigh = 65535, kHigher = 65536;
  // 10000 elements of 3996 bytes: exactly 40,000,000 data bytes.
  const std::string filler(3996, 'w');
  // Builds a new table for each case, large enough for variable 65536. kStrs, kBig and the plain
  // integers get attributes 2, 3 and 4, so a set picks just the variables its case is about.
  auto prepare = [&](uint32_t bigExtra, uint32_t longest, bool higher) {
    ASSERT_EQ(AllocVariableTable(kHigher + 1), 0);
    Declare(kStrs, kVarString, {2});
    g_VariableTable[kStrs].attribute = 2;
    StoreStringElement(kStrs, 0, "alpha", 5);
    StoreStringElement(kStrs, 1, std::string(longest, 'L').c_str(), longest);
    Declare(kBig, kVarString, {10000});
    g_VariableTable[kBig].attribute = 3;
    for (int64_t k = 0; k < 10000; ++k) StoreStringElement(kBig, k, filler.c_str(), filler.size());
    // Only the last element grows. One extra byte makes it 3997 long and brings the data to
    // 40,000,001 bytes, one over the limit.
    std::string last = filler + std::string(bigExtra, 'x');
    StoreStringElement(kBig, 9999, last.c_str(), last.size());
    for (uint32_t n : {kInt1, kHigh}) {
      Declare(n, kVarInt, {});
      g_VariableTable[n].attribute = 4;
      g_VariableTable[n].ints[0] = n;
    }
    if (higher) {
      Declare(kHigher, kVarInt, {});
      g_VariableTable[kHigher].attribute = 4;
    }
  };
  // The cases come in pairs on either side of a limit. Saving the neighbour of a too long element
  // must succeed, since only the element that is actually written counts.
  struct Case {
    const char* what;
    uint32_t bigExtra, longest;  // bytes over the largest data, the long element's length
    bool higher;                 // a variable numbered 65536 is declared
    uint32_t variable;           // the variable saved, or 0 for the set of setType, setAttribute
    int64_t element;             // -1: the whole variable
    int setType, setAttribute;
    int refusal;  // -1 saved and loaded back, 0 a box, else the code
  } cases[] = {
      {"string element of 4096 bytes", 0, 4096, false, kStrs, -1, 0, 0, -1},
      {"string element of 4097 bytes", 0, 4097, false, kStrs, -1, 0, 0, 0},
      {"that element alone", 0, 4097, false, kStrs, 1, 0, 0, 0},
      {"its neighbour alone", 0, 4097, false, kStrs, 0, 0, 0, -1},
      {"that element in a set", 0, 4097, false, 0, -1, 3, 2, 0},
      {"data of 40,000,000 bytes", 0, 1, false, kBig, -1, 0, 0, -1},
      {"data of 40,000,001 bytes", 1, 1, false, kBig, -1, 0, 0, 108070},
      {"those in a set", 1, 1, false, 0, -1, 3, 3, 108070},
      {"a set up to variable 65535", 0, 1, false, 0, -1, 1, 4, -1},
      {"a set with variable 65536", 0, 1, true, 0, -1, 1, 4, 0},
  };
  for (const Case& c : cases) {
    prepare(c.bigExtra, c.longest, c.higher);
    FreeDataBlocks(-1);
    RecordedReports().clear();
    int built = c.variable ? BuildVariableSection(1, c.variable, c.element < 0, c.element)
                           : BuildVariableSetSection(1, c.setType, c.setAttribute);
    if (c.refusal >= 0) {
      EXPECT_EQ(built, -1) << c.what;
      EXPECT_EQ(Codes(), std::vector<uint32_t>{(uint32_t)c.refusal}) << c.what;
      // Block 0 belongs to DNO 1, the number used for all cases.
      EXPECT_EQ(g_DataBlocks[0].length, 0u) << c.what;
      continue;
    }
    ASSERT_EQ(built, 0) << c.what;
    ASSERT_EQ(Write("limits.sd"), 0) << c.what;
    LoadedSection s{};
    ASSERT_EQ(ReadSectionFromFile("save\\limits.sd", 1, Names(), &s), 0) << c.what;
    int restored = c.variable ? RestoreVariable(c.variable, c.element < 0, c.element, s.payload, s.length, "limits",
                                                "LOAD")
                              : RestoreVariableSet(s.payload, s.length, "limits", "LOAD");
    free(s.payload);
    EXPECT_EQ(restored, 0) << c.what;
    EXPECT_TRUE(Codes().empty()) << c.what;
    // Without this the next accepted case would rewrite an existing file instead of starting a new
    // one.
    std::filesystem::remove(dir_.Join("save/limits.sd"));
  }
}

// A variable set goes back whole or not at all: a damaged or unfitting
// record anywhere refuses the load before the first variable changes.
TEST_F(SaveDataTest, AVariableSetIsCheckedWholeBeforeAnyOfItIsRestored) {
  auto rec = [](uint32_t type, std::vector<uint32_t> dims, uint32_t bytes, std::string data) {
    std::string r = Le32(type) + Le32((uint32_t)dims.size());
    for (uint32_t d : dims) r += Le32(d);
    return r + Le32(bytes) + data;
  };
  // A stored record of the set: header and the record compressed.
  auto entry = [](uint32_t variable, const std::string& record) {
    std::vector<uint8_t> packed(g_SnappyCompressedLength((uint32_t)record.size()));
    uint32_t stored = (uint32_t)packed.size();
    g_SnappyCompress((const uint8_t*)record.data(), (uint32_t)record.size(), packed.data(), &stored);
    return std::string("\x00\x01", 2) + std::string(1, (char)variable) + std::string(1, (char)(variable >> 8)) +
           Le32(stored) + Le32((uint32_t)record.size()) + std::string((const char*)packed.data(), stored);
  };
  // The two good records hold values that differ from the ones reset before each case, so
  // restoring them ahead of the bad third record would be visible.
  const std::string ints = entry(kInts, rec(1, {3}, 24, Le64(1) + Le64(2) + Le64(3)));
  const std::string strs = entry(kStrs, rec(3, {2}, 10, Le32(1) + "b" + Le32(1) + "c"));
  // The bad record comes last on purpose: a loader that checked and stored record by record would
  // already have changed two variables by then. The cut record keeps its 12-byte header but only 2
  // bytes of data, and variable 6002 lies outside the table of 1100.
  struct Case {
    const char* what;
    std::string last;  // the record after the two good ones
    uint32_t code;     // 0: a box, UINT32_MAX: restored
  } cases[] = {
      {"all good", entry(kInt1, rec(1, {}, 8, Le64(99))), UINT32_MAX},
      {"type differs", entry(kInt1, rec(2, {}, 8, Le64(99))), 102120},
      {"dimensions differ", entry(kInt1, rec(1, {1}, 8, Le64(99))), 108080},
      {"size differs", entry(kInts, rec(1, {4}, 32, std::string(32, 'x'))), 108090},
      {"data over the limit", entry(kInt1, rec(1, {}, 40000001, Le64(99))), 108070},
      {"string over 4096", entry(kStrs2, rec(3, {2}, 4 + 4097 + 4, Le32(4097) + std::string(4097, 'q') + Le32(0))), 0},
      {"unknown variable", entry(kDbl + 5000, rec(1, {}, 8, Le64(99))), 900000},
      {"compressed bytes broken", std::string("\x00\x01\xEB\x03", 4) + Le32(4) + Le32(20) + "\xFF\xFF\xFF\xFF", 0},
      {"record cut short", entry(kInt1, rec(1, {}, 8, Le64(99))).substr(0, 14), 900000},
  };
  for (const Case& c : cases) {
    SetInts({11, -22, 33});
    StoreStringElement(kStrs, 0, "alpha", 5);
    g_VariableTable[kInt1].ints[0] = 7;
    RecordedReports().clear();
    std::string set = ints + strs + c.last;
    int r = RestoreVariableSet((const uint8_t*)set.data(), (uint32_t)set.size(), "slot01", "LOAD");
    // Success needs a marker of its own because 0 already stands for a message box.
    if (c.code == UINT32_MAX) {
      EXPECT_EQ(r, 0) << c.what;
      EXPECT_TRUE(Codes().empty()) << c.what;
      EXPECT_EQ(GetIntElement(kInts, 2), 3) << c.what;
      EXPECT_STREQ(GetStringElement(kStrs, 1), "c") << c.what;
      EXPECT_EQ(GetIntElement(kInt1, 0), 99) << c.what;
      continue;
    }
    EXPECT_EQ(r, -1) << c.what;
    EXPECT_EQ(Codes(), std::vector<uint32_t>{c.code}) << c.what;
    EXPECT_EQ(GetIntElement(kInts, 0), 11) << c.what;
    EXPECT_STREQ(GetStringElement(kStrs, 0), "alpha") << c.what;
    EXPECT_EQ(GetIntElement(kInt1, 0), 7) << c.what;
  }
}

// The name is lowered before the suffix is looked at, so "A.SD" does not gain a second one, while
// "x.sdx" does because its ending is different. The length limit applies to the name as given: 32
// bytes pass and 33 are refused.
TEST_F(SaveDataTest, FileNamesAreLoweredCheckedAndEndInSd) {
  struct Case {
    const char* in;
    const char* out;
    // Here 0 means that the name is accepted, unlike in the damage tests, where it stands for a
    // message box.
    uint32_t code;
  } cases[] = {
      {"Slot01", "slot01.sd", 0},         {"A.SD", "a.sd", 0},          {"", ".sd", 0},
      {"a/b", nullptr, 102150},           {"a\\b", nullptr, 102150},    {"x.sdx", "x.sdx.sd", 0},
      {"0123456789012345678901234567890", "0123456789012345678901234567890.sd", 0},
      {"01234567890123456789012345678901", "01234567890123456789012345678901.sd", 0},
      {"012345678901234567890123456789012", nullptr, 102160},
      {"\x83\x5C", "\x83\x5C.sd", 0},  // a second byte equal to '\' belongs to its character
  };
  for (const Case& c : cases) {
    RecordedReports().clear();
    // Large enough for the longest accepted name: 32 bytes, ".sd" and the terminator make 36.
    char out[64];
    int r = NormalizeSaveFileName(c.in, out, "SAVE");
    if (c.code) {
      EXPECT_EQ(r, -1) << c.in;
      EXPECT_EQ(Codes(), std::vector<uint32_t>{c.code}) << c.in;
    } else {
      EXPECT_EQ(r, 0) << c.in;
      EXPECT_STREQ(out, c.out);
    }
  }
}

TEST_F(SaveDataTest, AFailedWriteNeverCostsTheOldSave) {
  g_VariableTable[kInt1].ints[0] = 100;
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  ASSERT_EQ(Write("s.sd"), 0);
  const std::string old = File("s.sd");
  // The loop runs one past the last step on purpose. With step equal to kSaveStepCount the hook
  // never matches, so the final round shows that the same save succeeds when nothing fails.
  for (int step = 0; step <= kSaveStepCount; ++step) {
    // A rewrite of DNO 1 and an appended DNO 2, failing at one step.
    RecordedReports().clear();
    ASSERT_NO_FATAL_FAILURE(WriteRaw("save/s.sd", std::vector<uint8_t>(old.begin(), old.end())));
    // A different value in each round, so the content of the save shows whether the old file (100)
    // or this round's write (200 + step) is on disk.
    g_VariableTable[kInt1].ints[0] = 200 + step;
    ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
    ASSERT_EQ(BuildVariableSection(2, kInts, true, 0), 0);
    g_failAt = step;
    g_SaveFaultHook = FailAt;
    int r = Write("s.sd");
    g_SaveFaultHook = nullptr;
    // A failed save keeps its blocks filled, and they would otherwise be carried into the next
    // write.
    FreeDataBlocks(-1);
    EXPECT_FALSE(std::filesystem::exists(dir_.Join("save/s.sd.tmp"))) << step;
    // Cleared so that the value checked below must come from the file.
    g_VariableTable[kInt1].ints[0] = 0;
    ASSERT_EQ(Load("s.sd", 1, kInt1), 0) << step;
    if (step < kSaveStepCount) {
      EXPECT_EQ(r, -1) << step;
      EXPECT_EQ(Codes(), std::vector<uint32_t>{102140}) << step;
      EXPECT_EQ(File("s.sd"), old) << step;
      EXPECT_EQ(GetIntElement(kInt1, 0), 100) << step;
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(GetIntElement(kInt1, 0), 200 + step);
      EXPECT_EQ(Load("s.sd", 2, kInts), 0);
    }
  }
  // A first save that fails leaves no file at all.
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  // Fails at the replace step, when there is no older save to fall back on. Neither the save nor
  // its temporary file may remain.
  g_failAt = kSaveStepReplace;
  g_SaveFaultHook = FailAt;
  EXPECT_EQ(Write("new.sd"), -1);
  g_SaveFaultHook = nullptr;
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("save/new.sd")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("save/new.sd.tmp")));
}

// A save that is there but cannot be opened is no absent save: writing
// must not replace it by a file of the new sections alone, and reading
// must not call its sections missing.
TEST_F(SaveDataTest, ASaveThatCannotBeOpenedIsLeftAlone) {
  g_VariableTable[kInt1].ints[0] = 100;
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, kInts, true, 0), 0);
  ASSERT_EQ(Write("s.sd"), 0);
  const std::string old = File("s.sd");
  namespace fs = std::filesystem;
  const fs::path at = dir_.Join("save/s.sd");
  // Each entry exists but fails to open for a different reason, none of which is a missing file.
  // The folder holds a file so that its removal or replacement would be noticed, and the link
  // points to itself, so following it never ends.
  struct Case {
    const char* what;
    std::function<void()> make;   // puts the entry in place of s.sd
    std::function<bool()> intact;  // the entry is as it was made
  } cases[] = {
      {"held by another program",
       [&] {
         ASSERT_NO_FATAL_FAILURE(WriteRaw("save/s.sd", Bytes(old)));
         g_OpenFaultHook = HeldElsewhere;
       },
       [&] { return File("s.sd") == old; }},
      {"a folder of that name",
       [&] {
         fs::remove(at);
         fs::create_directory(at);
         ASSERT_NO_FATAL_FAILURE(WriteRaw("save/s.sd/inside", Bytes(old)));
       },
       [&] { return fs::is_directory(at) && ReadFileBytes(dir_.Join("save/s.sd/inside")) == old; }},
#ifndef _WIN32  // no symbolic links for a program under Wine
      {"a link that leads round in a circle",
       [&] {
         fs::remove(at);
         fs::create_symlink("s.sd", at);
       },
       [&] { return fs::is_symlink(at) && fs::read_symlink(at) == "s.sd"; }},
#endif
  };
  for (const Case& c : cases) {
    c.make();
    RecordedReports().clear();
    // Differs from the 100 in the old save, so a write that got through would change the file.
    g_VariableTable[kInt1].ints[0] = 200;
    ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0) << c.what;
    EXPECT_EQ(Write("s.sd"), -1) << c.what;
    EXPECT_EQ(Codes(), std::vector<uint32_t>{102140}) << c.what;
    EXPECT_NE(g_DataBlocks[0].length, 0u) << c.what;  // the section waits for a later save
    LoadedSection s{};
    RecordedReports().clear();
    EXPECT_EQ(ReadSectionFromFile("save\\s.sd", 2, Names(), &s), -1) << c.what;
    // The code for a file that cannot be opened, not 102110, which stands for a missing section.
    EXPECT_EQ(Codes(), std::vector<uint32_t>{102140}) << c.what;
    // The hook catches any path containing ".sd". Left in place, it would make the folder and link
    // cases fail to open for the wrong reason.
    g_OpenFaultHook = nullptr;
    EXPECT_TRUE(c.intact()) << c.what;
    EXPECT_FALSE(fs::exists(dir_.Join("save/s.sd.tmp"))) << c.what;
    FreeDataBlocks(-1);
    // remove_all copes with all the entries: a file, a folder with contents, and a link, which it
    // removes without following.
    fs::remove_all(at);
  }
  // Once it can be read again, both of its sections are still there.
  ASSERT_NO_FATAL_FAILURE(WriteRaw("save/s.sd", Bytes(old)));
  ASSERT_EQ(Load("s.sd", 1, kInt1), 0);
  EXPECT_EQ(GetIntElement(kInt1, 0), 100);
  ASSERT_EQ(Load("s.sd", 2, kInts), 0);
}

TEST_F(SaveDataTest, ABadOldSectionStopsTheRewriteAndKeepsTheFile) {
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, kInts, true, 0), 0);
  ASSERT_EQ(Write("b.sd"), 0);
  std::string f = File("b.sd");
  // The word at 20 is the offset of DNO 2, and the first word there is the section's own number.
  // 2000 is outside 1 to 1024, while the table entry itself stays valid.
  Put32(&f, U32(f, 20), 2000);  // DNO word of the second section
  ASSERT_NO_FATAL_FAILURE(WriteRaw("save/b.sd", std::vector<uint8_t>(f.begin(), f.end())));
  // Only DNO 1 is saved again, but the rewrite has to carry the old DNO 2 over, and that is where
  // the bad number is met.
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  EXPECT_EQ(Write("b.sd"), -1);
  ASSERT_EQ(RecordedReports().size(), 1u);
  // The report names the number found in the section, 2000, and not the table position 2.
  EXPECT_EQ(RecordedReports()[0].text, "( DNO = 2000 ) 不正なDNO番号を検出しました。");
  EXPECT_EQ(File("b.sd"), f);
  EXPECT_NE(g_DataBlocks[0].length, 0u);  // the blocks stay filled
}

TEST_F(SaveDataTest, CreatesEveryMissingFolderOfTheSavePath) {
  ASSERT_EQ(BuildVariableSection(1, kInt1, true, 0), 0);
  // The path is four folders deep, and this test creates none of them beforehand.
  EXPECT_EQ(WriteBlocksToFile("appdata\\BRISKA_SaveData\\game\\save\\x.sd", Names()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.Join("appdata/BRISKA_SaveData/game/save/x.sd")));
}

// Damages a file holding the three ordinary section kinds and runs each section through both the
// reader and its restore. A damaged file may still load, so the test demands only that there is no
// crash and that a failure is always reported.
TEST_F(SaveDataTest, MutatedFilesNeverCrashTheReader) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/bg", 0, 5);
  LayerImage* r = AttachNewLayerRecord(node);
  InstallImageBuffer(r, AllocPixelBuffer(nullptr, 4, 4, nullptr), 4, 4);
  // 4 * 4 pixels of 4 bytes are 64 bytes, the whole buffer.
  memset(r->pixels, 0x44, 64);
  ASSERT_EQ(BuildVariableSection(1, kInts, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, kStrs, true, 0), 0);
  ASSERT_EQ(BuildLayerSection(3, r), 0);
  ASSERT_EQ(BuildVariableSetSection(4, 3, 2), 0);
  ASSERT_EQ(Write("g.sd"), 0);
  const std::string good = File("g.sd");
  // The seed is fixed and the raw generator output is used, so a failing case number can be
  // reproduced.
  std::mt19937 rng(20261212);
  int refused = 0;
  for (int n = 0; n < 800; ++n) {
    std::string v = good;
    // Kind 0 cuts the file short, 1 flips bits anywhere, 2 flips bits in bytes 16 to 31, which are
    // the table entries of DNO 1 to 4, and 3 puts random bytes into the sections. Random positions
    // alone would seldom hit those few table entries.
    int kind = (int)(rng() % 4);
    if (kind == 0) {
      v.resize(rng() % v.size());
    } else {
      int changes = 1 + (int)(rng() % 4);
      for (int k = 0; k < changes; ++k) {
        // Sizes and offsets live in the table and the section headers.
        size_t at = kind == 1 ? rng() % v.size() : kind == 2 ? 16 + rng() % 16 : 4112 + rng() % (v.size() - 4112);
        v[at] = kind == 3 ? (char)rng() : (char)(v[at] ^ (1 << (rng() % 8)));
      }
    }
    ASSERT_NO_FATAL_FAILURE(WriteRaw("save/m.sd", std::vector<uint8_t>(v.begin(), v.end())));
    for (int dno = 1; dno <= 4; ++dno) {
      RecordedReports().clear();
      LoadedSection s{};
      int result = ReadSectionFromFile("save\\m.sd", dno, Names(), &s);
      if (result == 0 && s.kind == 0)
        result = RestoreVariable(dno == 1 ? kInts : kStrs, true, 0, s.payload, s.length, "m", "LOAD");
      if (result == 0 && s.kind == 1) {
        // Looked up for each restore, because an earlier successful one has replaced the node.
        ObjectNode* target = FindObjectByPath(g_LayerTree, "W0/bg", 0);
        result = RestoreLayerImage(target, "W0/bg", s.payload, s.length);
      }
      if (result == 0 && s.kind == 2) {
        uint32_t pos = 0;
        SetRecord rec{};
        int step;
        // Here the records are restored one at a time, unlike in RestoreVariableSet, so
        // NextSetRecord and RestoreVariable face the damage directly. A negative step means a
        // broken record and counts as a refusal.
        while ((step = NextSetRecord(s.payload, s.length, &pos, &rec)) == 1) {
          result = RestoreVariable(rec.variable, true, 0, rec.data, rec.length, "m", "LOAD");
          free(rec.data);
          if (result != 0) break;
        }
        if (step < 0) result = -1;
      }
      // Reached after failures as well: the payload is then null, or was read successfully before
      // the restore refused it.
      free(s.payload);
      if (result != 0) {
        ASSERT_FALSE(RecordedReports().empty()) << "case " << n << " dno " << dno << ": failed silently";
        ++refused;
      }
    }
  }
  // Out of 3200 reads, more than 300 must be refused. This keeps the test from passing with
  // mutations that hardly ever reach a check.
  EXPECT_GT(refused, 300);
}

}  // namespace
