/*
 * Checks the store helpers against an in-memory registry, and the INI route against real files in
 * a temporary directory. The read tests plant raw bytes and look at the text or value made of
 * them; the save tests go the other way and compare the bytes left behind. ReadKeyValue and
 * WriteKeyValue take either a hive name or a file path as root, so the same calls are run over
 * both kinds of store. The fixture is built anew for every test, but the cases of one table share
 * a store, which is why the write tables give each case its own value name.
 */
#include "settings/registry_store.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/fake/memory_registry.h"
#include "platform/linux/ini_profile.h"

namespace mg {
namespace {

constexpr const char* kKey = "SOFTWARE\\Vendor\\Drivers\\UPS\\Configuration";

// Takes ints so that 0xFF needs no cast in the tables, and pushes byte by byte so that zero bytes
// survive. DWORD data is written low byte first: {0x40, 0xE2, 0x01, 0} is 0x0001E240, or 123456.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg-store-XXXXXX";
    // mkdtemp fills in the X's in place, so the template has to be a writable array and dir_ may
    // only be copied from it afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Plants the bytes without going through SaveRegistryValue, so a read test does not depend on
  // the writer. The key is created on every call, which relies on kRegOk for a key that already
  // exists. A failed ASSERT here leaves only this helper, not the test that called it.
  void Put(std::string_view name, std::uint32_t type, std::string data) {
    ASSERT_EQ(reg_.CreateKey(kHkeyLocalMachine, kKey), kRegOk);
    ASSERT_EQ(reg_.SetValue(kHkeyLocalMachine, kKey, name, {type, std::move(data)}), kRegOk);
  }
  std::string Stored(std::string_view name) {
    auto v = reg_.Peek(kHkeyLocalMachine, kKey, name);
    return v ? v->data : "<none>";
  }
  std::string File(const std::string& name, const std::string& content) {
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    return dir_ + "/" + name;
  }

  MemoryRegistry reg_;
  IniProfile ini_;
  std::string dir_;
};

// A DWORD becomes decimal text padded to at least three digits (5 gives "005", 4096 stays as it
// is), binary becomes two upper-case hex digits a byte, and a string loses its terminator if it
// has one. The length limit counts the terminator: 2047 characters plus NUL make 2048 bytes and
// are read, one more gives "Not Found".
TEST_F(RegistryStoreTest, ReadRegistryValueConvertsByType) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;
    std::string expected;
  } cases[] = {
      {"d5", kRegDword, Bytes({5, 0, 0, 0}), "005"},
      {"d0", kRegDword, Bytes({0, 0, 0, 0}), "000"},
      {"d120", kRegDword, Bytes({120, 0, 0, 0}), "120"},
      {"d4096", kRegDword, Bytes({0, 0x10, 0, 0}), "4096"},
      {"d123456", kRegDword, Bytes({0x40, 0xE2, 0x01, 0}), "123456"},
      {"dmax", kRegDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "4294967295"},
      {"bin", kRegBinary, Bytes({0x0A, 0xFF}), "0AFF"},
      {"bin0", kRegBinary, "", ""},
      {"sz", kRegSz, std::string("COM2\0", 5), "COM2"},
      {"sz7", kRegSz, std::string("7\0", 2), "7"},
      {"szEmpty", kRegSz, std::string("\0", 1), ""},
      {"szNoNul", kRegSz, "abc", "abc"},
      {"szHigh", kRegSz, std::string("\xE4\xF6\0", 3), "\xE4\xF6"},
      {"szFull", kRegSz, std::string(2047, 'x') + '\0', std::string(2047, 'x')},
      {"szTooLong", kRegSz, std::string(2048, 'x') + '\0', "Not Found"},
  };
  for (const auto& c : cases) Put(c.name, c.type, c.data);
  for (const auto& c : cases)
    EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, kKey, c.name), c.expected) << c.name;
}

TEST_F(RegistryStoreTest, ReadRegistryValueSaysNotFoundForAnythingMissingOrFailing) {
  // Each lookup below differs from this stored value in one respect: the name, the path, the hive,
  // a root that is no hive, and last an open that fails although the value is there.
  Put("there", kRegSz, std::string("x\0", 2));
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, kKey, "missing"), "Not Found");
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, "SOFTWARE\\Nowhere", "there"), "Not Found");
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyCurrentUser, kKey, "there"), "Not Found");
  EXPECT_EQ(ReadRegistryValue(reg_, 12345, kKey, "there"), "Not Found");
  reg_.FailOpens(kRegBadDb);
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, kKey, "there"), "Not Found");
}

// Numbers for a DWORD may come as text with blanks around them: " 258 " is 0x0102, stored as 2, 1,
// 0, 0. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and true is stored as -1.
// Both -1 and 4294967295 end as four 0xFF bytes; 4294967296 needs a 33rd bit and is not written.
TEST_F(RegistryStoreTest, SaveRegistryValueStoresTheExactBytesAndFlushes) {
  struct Case {
    const char* name;
    std::uint32_t type;
    StoreValue value;
    std::string stored;  // "<none>": nothing may be written
  } cases[] = {
      {"port", kRegSz, std::string("COM2"), std::string("COM2\0", 5)},
      {"seven", kRegSz, 7LL, std::string("7\0", 2)},
      {"flag", kRegSz, true, std::string("True\0", 5)},
      {"half", kRegSz, 12.5, std::string("12.5\0", 5)},
      {"bin", kRegBinary, std::string("ab"), "ab"},
      {"one", kRegDword, 1LL, Bytes({1, 0, 0, 0})},
      {"text", kRegDword, std::string(" 258 "), Bytes({2, 1, 0, 0})},
      {"minus", kRegDword, -1LL, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"umax", kRegDword, 4294967295LL, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"even", kRegDword, 2.5, Bytes({2, 0, 0, 0})},
      {"odd", kRegDword, std::string("3.5"), Bytes({4, 0, 0, 0})},
      {"true", kRegDword, true, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"junk", kRegDword, std::string("12abc"), "<none>"},
      {"empty", kRegDword, std::string(""), "<none>"},
      {"huge", kRegDword, 4294967296LL, "<none>"},
  };
  for (const auto& c : cases) {
    // Counted afresh for each case, so the check below asks for exactly one flush per stored
    // value, whatever the earlier cases did.
    const int flushes = reg_.FlushCount();
    SaveRegistryValue(reg_, kHkeyLocalMachine, kKey, c.name, c.type, c.value);
    EXPECT_EQ(Stored(c.name), c.stored) << c.name;
    if (c.stored != "<none>") {
      EXPECT_EQ(reg_.Peek(kHkeyLocalMachine, kKey, c.name)->type, c.type) << c.name;
      EXPECT_EQ(reg_.FlushCount(), flushes + 1) << c.name;
    }
  }
  // What it wrote reads back as the callers expect.
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, kKey, "PORT"), "COM2");
  // The padding comes from reading, not from storing: the four bytes of 1 were checked above, yet
  // the text is "001".
  EXPECT_EQ(ReadRegistryValue(reg_, kHkeyLocalMachine, kKey, "one"), "001");
}

TEST_F(RegistryStoreTest, SaveRegistryValueSwallowsAStoreThatRefuses) {
  // Only the next write is refused. The first save leaves no value and no error to handle; the
  // second shows that the refusal has no lasting effect.
  reg_.FailNextWrites(1, kRegAccessDenied);
  SaveRegistryValue(reg_, kHkeyLocalMachine, kKey, "x", kRegSz, std::string("1"));
  EXPECT_EQ(Stored("x"), "<none>");
  SaveRegistryValue(reg_, kHkeyLocalMachine, kKey, "x", kRegSz, std::string("2"));
  EXPECT_EQ(Stored("x"), std::string("2\0", 2));
}

// A hive name resolves whatever mustExist says. Any other name is taken as a file path, so the
// unlisted "HKPD" is an INI file while mustExist is false and invalid once a file of that name has
// to be there.
TEST_F(RegistryStoreTest, ResolveRootKeyKnowsTheHivesInAnyCaseAndElseMeansAFile) {
  const std::string ini = File("a.ini", "[UPS]\n");
  struct Case {
    std::string name;
    bool mustExist;
    std::uint32_t expected;
  } cases[] = {
      {"HKCU", true, kHkeyCurrentUser},   {"hklm", true, kHkeyLocalMachine},
      {"Hku", true, kHkeyUsers},          {"hkDD", true, kHkeyDynData},
      {"HKCC", true, kHkeyCurrentConfig}, {"hkcr", false, kHkeyClassesRoot},
      {"HKPD", false, kRootIniFile},      {"HKPD", true, kRootInvalid},
      {ini, true, kRootIniFile},          {dir_ + "/missing.ini", true, kRootInvalid},
      {dir_ + "/missing.ini", false, kRootIniFile},
      {dir_, true, kRootInvalid},  // a directory is not a file
      {"", true, kRootInvalid},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveRootKey(ini_, c.name, c.mustExist), c.expected)
        << "'" << c.name << "' mustExist " << c.mustExist;
}

// The letter, in either case, picks the conversion. B has room for two bytes and D for four, so
// the three bytes of "wide" and the five of "long" give kRegMoreData and the default. An unknown
// letter reports kRegOk but also delivers the default.
TEST_F(RegistryStoreTest, ReadKeyValueFromTheRegistryByLetter) {
  Put("text", kRegSz, std::string("COM3\0", 5));
  Put("empty", kRegSz, "");
  Put("on", kRegBinary, Bytes({0xFF, 0xFF}));
  Put("off", kRegBinary, Bytes({0, 0}));
  Put("wide", kRegBinary, Bytes({1, 0, 0}));
  Put("minus", kRegDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  Put("five", kRegDword, Bytes({5, 0, 0, 0}));
  Put("long", kRegBinary, Bytes({1, 2, 3, 4, 5}));
  struct Case {
    const char* path;
    const char* name;
    const char* letter;
    long status;
    StoreValue expected;
  } cases[] = {
      {kKey, "text", "S", kRegOk, std::string("COM3")},
      {kKey, "TEXT", "s", kRegOk, std::string("COM3")},
      {kKey, "empty", "S", kRegOk, std::string("dflt")},  // no data keeps the default
      {kKey, "on", "B", kRegOk, true},
      {kKey, "off", "b", kRegOk, false},
      {kKey, "wide", "B", kRegMoreData, std::string("dflt")},
      {kKey, "minus", "D", kRegOk, -1LL},
      {kKey, "five", "d", kRegOk, 5LL},
      {kKey, "long", "D", kRegMoreData, std::string("dflt")},
      {kKey, "text", "X", kRegOk, std::string("dflt")},
      {kKey, "missing", "S", kRegNotFound, std::string("dflt")},
      {"SOFTWARE\\Nowhere", "text", "S", kRegNotFound, std::string("dflt")},
  };
  for (const auto& c : cases) {
    // Starts as neither the default nor a stored value, so a call that leaves the result untouched
    // is noticed.
    StoreValue result = std::string("junk");
    EXPECT_EQ(ReadKeyValue(reg_, ini_, "HKLM", c.path, c.name, c.letter, std::string("dflt"),
                           &result),
              c.status)
        << c.name << " " << c.letter;
    EXPECT_EQ(result, c.expected) << c.name << " " << c.letter;
  }
  // Even when the root cannot be resolved the default is delivered: the 1 must be replaced by 7.
  StoreValue result = 1LL;
  EXPECT_EQ(ReadKeyValue(reg_, ini_, dir_ + "/none.ini", "UPS", "x", "S", 7LL, &result),
            kNoValidRoot);
  EXPECT_EQ(result, StoreValue(7LL));
}

// D accepts the signed 16-bit range but stores four bytes with the sign carried through: -32768
// becomes 00 80 FF FF. B stores two equal bytes, 0xFF for any non-zero number. A value that does
// not convert gives kRegInvalidParam and writes nothing, whereas an unknown letter writes nothing
// and still returns kRegOk.
TEST_F(RegistryStoreTest, WriteKeyValueToTheRegistryByLetter) {
  struct Case {
    const char* name;
    const char* letter;
    StoreValue value;
    long status;
    std::string stored;
  } cases[] = {
      {"s", "S", std::string("COM1"), kRegOk, std::string("COM1\0", 5)},
      {"sNum", "s", 42LL, kRegOk, std::string("42\0", 3)},
      {"bTrue", "B", true, kRegOk, Bytes({0xFF, 0xFF})},
      {"bNum", "b", 5LL, kRegOk, Bytes({0xFF, 0xFF})},
      {"bFalse", "B", std::string("false"), kRegOk, Bytes({0, 0})},
      {"bJunk", "B", std::string("maybe"), kRegInvalidParam, "<none>"},
      {"dMax", "D", 32767LL, kRegOk, Bytes({0xFF, 0x7F, 0, 0})},
      {"dMin", "D", -32768LL, kRegOk, Bytes({0x00, 0x80, 0xFF, 0xFF})},
      {"dMinus", "d", std::string("-2"), kRegOk, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {"dOver", "D", 40000LL, kRegInvalidParam, "<none>"},
      {"dUnder", "D", -32769LL, kRegInvalidParam, "<none>"},
      {"dText", "D", std::string("abc"), kRegInvalidParam, "<none>"},
      {"other", "Q", std::string("x"), kRegOk, "<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteKeyValue(reg_, ini_, "hklm", kKey, c.name, c.letter, c.value), c.status)
        << c.name;
    EXPECT_EQ(Stored(c.name), c.stored) << c.name;
  }
  StoreValue back;
  EXPECT_EQ(ReadKeyValue(reg_, ini_, "HKLM", kKey, "dMin", "D", 0LL, &back), kRegOk);
  EXPECT_EQ(back, StoreValue(-32768LL));

  // The refused write hits a key that does not exist yet. The caller gets the backend's status,
  // and no empty key may stay behind.
  reg_.FailNextWrites(1, kRegAccessDenied);
  EXPECT_EQ(WriteKeyValue(reg_, ini_, "HKCU", "Fresh\\Key", "v", "S", std::string("1")),
            kRegAccessDenied);
  EXPECT_EQ(reg_.OpenKey(kHkeyCurrentUser, "Fresh\\Key"), kRegNotFound);
}

TEST_F(RegistryStoreTest, ReadAndWriteKeyValueOnAnIniFile) {
  const std::string path = dir_ + "/export.ini";
  StoreValue result = std::string("junk");
  // Reading needs the file to exist, so this fails before the first write; writing creates the
  // file.
  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "UPS", "TWL", "S", 0LL, &result), kNoValidRoot);
  EXPECT_EQ(result, StoreValue(0LL));

  EXPECT_EQ(WriteKeyValue(reg_, ini_, path, "UPS", "IDENTIFIER", "s",
                          std::string("UPS_Configuration_File")),
            kRegOk);
  EXPECT_EQ(WriteKeyValue(reg_, ini_, path, "UPS", "TWL", "S", 12LL), kRegOk);
  // An INI file takes only S writes here. The 12 read back further down is the one stored as text.
  EXPECT_EQ(WriteKeyValue(reg_, ini_, path, "UPS", "TWL", "D", 12LL), kNoValidRoot);

  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "ups", "identifier", "S", std::string(), &result),
            kRegOk);
  EXPECT_EQ(result, StoreValue(std::string("UPS_Configuration_File")));
  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "UPS", "missing", "S", 0LL, &result), kRegOk);
  EXPECT_EQ(result, StoreValue(std::string("0")));  // the default as text
  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "UPS", "TWL", "D", 99LL, &result), kRegOk);
  EXPECT_EQ(result, StoreValue(12LL));
  // Unlike S, a missing number does not fall back to the caller's default: D gives 0, not 99, and
  // the status is still kRegOk.
  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "UPS", "missing", "D", 99LL, &result), kRegOk);
  EXPECT_EQ(result, StoreValue(0LL));

  EXPECT_EQ(WriteKeyValue(reg_, ini_, dir_ + "/no/such/dir.ini", "UPS", "x", "S",
                          std::string("1")),
            kIniWriteFault);
  // Written as it stands, the line break would start a second line that sets TWL to 0. The value
  // is refused, and the read below finds TWL still at 12.
  EXPECT_EQ(WriteKeyValue(reg_, ini_, path, "UPS", "x", "S", std::string("a\nTWL=0")),
            kIniWriteFault);
  EXPECT_EQ(ReadKeyValue(reg_, ini_, path, "UPS", "TWL", "S", 0LL, &result), kRegOk);
  EXPECT_EQ(result, StoreValue(std::string("12")));
}

}  // namespace
}  // namespace mg
