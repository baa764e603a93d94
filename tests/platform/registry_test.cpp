// The registry under wine is real: values written are read back and removed.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The key lies under HKEY_CURRENT_USER, and the test removes its parent at the end.
const char kKey[] = "Software\\Vosca Tests\\Platform";

TEST(Registry, WritesReadsAndDeletesValues) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The text holds bytes above 0x7F, which must come back unchanged. sizeof counts the NUL stored
  // with the REG_SZ value.
  const char text[] = "projector \xE9t\xE9";
  DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number),
            ERROR_SUCCESS);
  // The key can be closed before reading, because RegGetValueA opens the path by itself.
  RegCloseKey(key);

  char read[64] = {};
  DWORD size = sizeof read, type = 0;
  // RRF_RT_ANY accepts any type, so the type is checked on its own.
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, kKey, "Text", RRF_RT_ANY, &type, read, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_STREQ(read, text);
  DWORD readNumber = 0;
  // The first read overwrote size.
  size = sizeof readNumber;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, kKey, "Number", RRF_RT_REG_DWORD, &type, &readNumber, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(readNumber, number);

  // Deleting the parent tree also removes kKey, so opening kKey must fail.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vosca Tests"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
