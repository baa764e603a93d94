// Files on disk and in memory, their failures, and the ordered list.
#include "framework/file.h"
#include "framework/list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The process id goes after the name so different processes get different paths; GetTempPathA's
// folder ends with a backslash, so the name follows directly.
std::string TempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name + std::to_string(GetCurrentProcessId());
}

// The same script of writes, seeks and reads on both kinds of file.
void Exercise(CFile& file) {
    // Worked: "hello world" is 11 bytes; writing 6 bytes at offset 6 overwrites "world" and adds
    // one byte, so the length is 6 + 6 = 12. The zeroed buffer ends the 12 bytes read, and a
    // second read at the end gives 0.
    file.Write("hello world", 11);
    EXPECT_EQ(file.Length(), 11u);
    EXPECT_EQ(file.Seek(6), 6u);
    file.Write("WORLD!", 6);
    EXPECT_EQ(file.Length(), 12u);
    file.Seek(0);
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 12u);
    EXPECT_STREQ(buffer, "hello WORLD!");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST(File, DiskAndMemoryBehaveAlike) {
    std::string path = TempPath("framework-file-");
    CFile disk;
    ASSERT_TRUE(disk.Open(path, CFile::modeReadWrite | CFile::modeCreate | CFile::shareDenyWrite));
    Exercise(disk);
    // Others may read but not write while it is open.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    disk.Close();
    DeleteFileA(path.c_str());

    CMemoryFile memory;
    Exercise(memory);
    EXPECT_EQ(std::string(memory.Bytes().begin(), memory.Bytes().end()), "hello WORLD!");
    // Seeking past the 12-byte end and writing one byte grows the memory file to 20 + 1 = 21.
    memory.Seek(20);
    memory.Write("!", 1);
    EXPECT_EQ(memory.Length(), 21u);
}

TEST(File, FailuresCarryTheSystemText) {
    CFile file;
    DWORD error = 0;
    // TempPath puts the process id after the backslash, so "no-such-folder" itself is the missing
    // folder and the error comes back through the out value.
    EXPECT_FALSE(file.Open(TempPath("no-such-folder\\") + "file", CFile::modeRead, &error));
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));

    std::string path = TempPath("framework-readonly-");
    ASSERT_TRUE(file.Open(path, CFile::modeWrite | CFile::modeCreate));
    file.Close();
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    std::string text;
    // The file is open for reading only, so Write throws a CException pointer, freed with Delete.
    // help starts at 5 to show the call sets it to 0, and the message must begin with the path and
    // ": " and hold more after it.
    try {
        file.Write("x", 1);
    } catch (CException* failure) {
        char buffer[300];
        unsigned help = 5;
        EXPECT_TRUE(failure->GetErrorMessage(buffer, sizeof buffer, &help));
        EXPECT_EQ(help, 0u);
        text = buffer;
        failure->Delete();
    }
    EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << text;
    EXPECT_GT(text.size(), path.size() + 2);
    file.Close();
    DeleteFileA(path.c_str());
}

// RemoveAt takes the position AddTail returned for "b", which still removes "b" after other items
// were added around it.
TEST(List, KeepsOrderAndPositions) {
    CList<std::string> list;
    EXPECT_TRUE(list.IsEmpty());
    auto second = list.AddTail("b");
    list.AddTail("c");
    list.AddHead("a");
    list.AddTail("d");
    list.RemoveAt(second);
    std::string order;
    for (const std::string& item : list) order += item;
    EXPECT_EQ(order, "acd");
    EXPECT_EQ(list.RemoveHead(), "a");
    EXPECT_EQ(list.GetHead(), "c");
    EXPECT_EQ(list.GetTail(), "d");
    EXPECT_EQ(list.GetCount(), 2u);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
