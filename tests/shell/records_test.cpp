// The settings, movie list and mask list records: layout, the round trip of
// every field, edge values, early ends and stored file names.
#include "tests/shell/record_fixtures.h"

#include "shell/movie_list.h"
#include "shell/projector_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Writes one settings record, using files as the source of embedded files, and returns its bytes.
std::vector<uint8_t> Write(CMemoryFiles& files, const ProjectorSettings& settings) {
    CByteWriter writer;
    WriteSettings(writer, files, settings);
    return writer.Bytes();
}

// Reads at most size bytes, so a fixed text with no zero still yields a string.
std::string FixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

TEST(SettingsRecord, ZeroRecordLayout) {
    CMemoryFiles files;
    ProjectorSettings s{};
    std::vector<uint8_t> bytes = Write(files, s);
    // 7 absent texts, fixed texts and embedded names of count 1, fonts with
    // empty faces: 284 bytes.
    EXPECT_EQ(bytes.size(), 284u);
    s.CustomWidth = 0x1234;
    CopyToFixedText(s.ClipShapeName, sizeof s.ClipShapeName, "AB");
    s.ProductName = "";
    bytes = Write(files, s);
    // A present empty text is its count 1 followed by one zero unit, all little-endian, so counts
    // include the closing zero.
    const uint8_t product[] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data(), product, sizeof product));
    const uint8_t clip[] = {3, 0, 0, 0, 'A', 0, 'B', 0, 0, 0};
    // ProductName now takes 2 more bytes, moving ClipShapeName from 44 to 46; "AB" is count 3
    // followed by three UTF-16 units.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 46, clip, sizeof clip));
    // After the 10-byte clip and the 6-byte empty caption come the 4 bytes of SizeMode, then
    // CustomWidth stored low byte first.
    EXPECT_EQ(bytes[46 + 10 + 6 + 4], 0x34);
    EXPECT_EQ(bytes[46 + 10 + 6 + 5], 0x12);
}

TEST(SettingsRecord, EveryFieldRoundTrips) {
    CMemoryFiles files;
    // The source files are preloaded so the writer can embed their bytes; reading extracts them
    // under RUN.
    files.files["C:\\project\\help.chm"] = Bytes("help file bytes");
    files.files["C:\\project\\about.bmp"] = Bytes(std::string(5000, 'p'));
    ProjectorSettings written = DistinctiveSettings();
    CopyToFixedText(written.HelpFile, sizeof written.HelpFile, "C:\\project\\help.chm");
    CopyToFixedText(written.PictureFile, sizeof written.PictureFile, "C:\\project\\about.bmp");
    std::vector<uint8_t> bytes = Write(files, written);

    ProjectorSettings read{};
    CByteReader reader(bytes);
    ASSERT_TRUE(ReadSettings(reader, files, &read));
    // The reader must stop exactly at the record's end.
    EXPECT_EQ(reader.Position(), bytes.size());
    EXPECT_EQ(FixedText(read.HelpFile, kFixedTextSize), "RUN\\help.chm");
    EXPECT_EQ(files.files["RUN\\help.chm"], Bytes("help file bytes"));
    EXPECT_EQ(FixedText(read.PictureFile, kFixedTextSize), "RUN\\about.bmp");
    // The paths are reset to the sources before comparing, so the rewrite embeds the same files
    // and must give identical bytes.
    CopyToFixedText(read.HelpFile, sizeof read.HelpFile, "C:\\project\\help.chm");
    CopyToFixedText(read.PictureFile, sizeof read.PictureFile, "C:\\project\\about.bmp");
    EXPECT_EQ(FirstDifference(read, written), "");
    EXPECT_EQ(Write(files, read), bytes);
    EXPECT_TRUE(files.reports.empty());
}

// Each case writes a record field by hand and reads it back: the value kept,
// and whether a rewrite gives the same bytes.
TEST(SettingsRecord, EdgeValues) {
    struct Case {
        const char* what;
        std::u16string units;  // with the zero when counted
        uint32_t count;
        std::string fixed;     // expected in CaptionText
        bool sameBytes;
    };
    const std::u16string long300(300, u'x');
    const Case cases[] = {
        {"count 0 gives an empty field, rewritten as count 1", u"", 0, "", false},
        {"count 1 gives an empty field", std::u16string(1, u'\0'), 1, "", true},
        {"259 characters fit", std::u16string(259, u'y') + u'\0', 260, std::string(259, 'y'), true},
        {"300 characters are cut to 259, the next field is read after the count", long300 + u'\0', 301,
         std::string(259, 'x'), false},
        {"a unit outside the code page", u"a\u4E2Dz" + std::u16string(1, u'\0'), 4, "a?z", false},
        {"units after an early zero are skipped", std::u16string(u"ab\0cd", 5) + u'\0', 6, "ab", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CMemoryFiles files;
        ProjectorSettings base{};
        std::vector<uint8_t> zero = Write(files, base);
        // CaptionText follows ClipShapeName (count 1) at offset 44 + 6.
        CByteWriter writer;
        // The record is spliced together: the 50 bytes up to CaptionText, then the hand-written
        // text, then the rest of the zero record after its 6-byte empty caption.
        writer.WriteBytes(zero.data(), 50);
        WriteRawText(writer, test.count, test.units);
        writer.WriteBytes(zero.data() + 56, zero.size() - 56);
        ProjectorSettings read{};
        read.SizeMode = 77;  // must be overwritten by the field after the text
        CByteReader reader(writer.Bytes());
        EXPECT_TRUE(ReadSettings(reader, files, &read));
        EXPECT_EQ(FixedText(read.CaptionText, kFixedTextSize), test.fixed);
        EXPECT_EQ(read.SizeMode, 0u);
        // A rewrite differs wherever the reader changed the field: count 0 becomes 1, a long text
        // is cut, an unmappable unit becomes ?, and units after an early zero are dropped.
        EXPECT_EQ(Write(files, read) == writer.Bytes(), test.sameBytes);
    }
}

TEST(SettingsRecord, AllocatedTextsAbsentAndEmpty) {
    CMemoryFiles files;
    ProjectorSettings s{};
    s.ReservedText1 = "";
    std::vector<uint8_t> bytes = Write(files, s);
    ProjectorSettings read{};
    CByteReader reader(bytes);
    ASSERT_TRUE(ReadSettings(reader, files, &read));
    // Absent and present-empty texts stay apart through a read and a rewrite.
    EXPECT_FALSE(read.ProductName.has_value());
    ASSERT_TRUE(read.ReservedText1.has_value());
    EXPECT_EQ(*read.ReservedText1, "");
    EXPECT_EQ(Write(files, read), bytes);
}

TEST(SettingsRecord, FontFaceIsCutToThirtyOne) {
    CMemoryFiles files;
    ProjectorSettings s = DistinctiveSettings();
    std::vector<uint8_t> bytes = Write(files, s);
    // Make WebFont's face 40 characters: rebuild from the fields up to it.
    ProjectorSettings upTo = s;
    CopyToFixedText(upTo.WebFont.faceName, sizeof upTo.WebFont.faceName, std::string(31, 'L'));
    std::vector<uint8_t> with31 = Write(files, upTo);
    // The face's count sits right after the 28 numeric bytes; find it by its text.
    std::vector<uint8_t> needle = {32, 0, 0, 0, 'L', 0};
    auto at = std::search(with31.begin(), with31.end(), needle.begin(), needle.end());
    ASSERT_NE(at, with31.end());
    size_t offset = size_t(at - with31.begin());
    CByteWriter writer;
    writer.WriteBytes(with31.data(), offset);
    WriteRawText(writer, 41, std::u16string(40, u'L') + u'\0');
    // Skips the old face's 4-byte count and its 64 bytes of units, keeping every field after it as
    // it was.
    writer.WriteBytes(with31.data() + offset + 4 + 64, with31.size() - offset - 68);
    ProjectorSettings read{};
    CByteReader reader(writer.Bytes());
    ASSERT_TRUE(ReadSettings(reader, files, &read));
    EXPECT_EQ(FixedText(read.WebFont.faceName, kFontFaceSize), std::string(31, 'L'));
    // MailFont's weight shows the reader resumed at the right place after the 41-unit face.
    EXPECT_EQ(read.MailFont.weight, 400);
    // The face, cut to 31, rewrites as the 31-character record.
    EXPECT_EQ(Write(files, read), with31);
}

TEST(SettingsRecord, EarlyEndKeepsWhatWasRead) {
    CMemoryFiles files;
    files.files["C:\\help.hlp"] = Bytes("hh");
    ProjectorSettings full = DistinctiveSettings();
    CopyToFixedText(full.HelpFile, sizeof full.HelpFile, "C:\\help.hlp");
    std::vector<uint8_t> bytes = Write(files, full);
    for (size_t length = 0; length < bytes.size(); length++) {
        ProjectorSettings read{};
        CMemoryFiles target;
        CByteReader reader(bytes.data(), length);
        // Every cut short of the full record fails, and BuilderShort2, which is set in the full
        // settings, stays 0.
        EXPECT_FALSE(ReadSettings(reader, target, &read)) << length;
        EXPECT_EQ(read.BuilderShort2, 0) << length;
        if (length < 4) {
            // Under 4 bytes even ProductName's count is incomplete.
            EXPECT_FALSE(read.ProductName.has_value());
        }
    }
    // Cut inside the Alignment field (group 1 takes 92 bytes, group 2 58):
    // what precedes is kept, the rest stays zero.
    ProjectorSettings read{};
    CByteReader reader(bytes.data(), 160);
    ReadSettings(reader, files, &read);
    EXPECT_EQ(*read.ProductName, "Product");
    EXPECT_EQ(read.SizeMode, 4u);
    EXPECT_EQ(read.CustomHeight, 75);
    EXPECT_EQ(read.Alignment, 0u);
    EXPECT_EQ(read.KeyPress, 0u);
}

TEST(SettingsRecord, LyingCountsEndTheRecordWithoutAllocating) {
    // Counts far beyond the bytes left end the record: the first text is kept and the second stays
    // absent.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1000u}) {
        CByteWriter writer;
        writer.WriteText("first");
        writer.WriteU32(count);
        writer.WriteU16('a');
        ProjectorSettings read{};
        CMemoryFiles files;
        CByteReader reader(writer.Bytes());
        EXPECT_FALSE(ReadSettings(reader, files, &read));
        EXPECT_EQ(*read.ProductName, "first");
        EXPECT_FALSE(read.ReservedText1.has_value());
    }
}

TEST(SettingsRecord, EmbeddedFileNames) {
    struct Case {
        const char* name;
        uint32_t length;
        bool extracted;
    };
    // A plain name is extracted under RUN, and empty data extracts and reports nothing. Names with
    // separators, a drive, .., the device names CON, nul.txt and com1, an empty name or a UNC
    // prefix are refused with one report, while Com10.txt is not a device name and passes.
    const Case cases[] = {
        {"help.chm", 3, true},       {"help.chm", 0, false},     {"..\\evil.dll", 3, false},
        {"sub/help.chm", 3, false},  {"C:help.chm", 3, false},   {"..", 3, false},
        {"CON", 3, false},           {"nul.txt", 3, false},      {"com1", 3, false},
        {"Com10.txt", 3, true},      {"", 3, false},             {"\\\\server\\x", 3, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CMemoryFiles files;
        ProjectorSettings s{};
        std::vector<uint8_t> zero = Write(files, s);
        // HelpFile: after groups 1 to 5, MiscFlags and BackColor (offset 116).
        CByteWriter writer;
        // The zero record holds a 6-byte empty name and a 4-byte length 0 at 116, so the rest
        // resumes at 126.
        writer.WriteBytes(zero.data(), 116);
        writer.WriteText(test.name);
        writer.WriteU32(test.length);
        writer.WriteBytes(reinterpret_cast<const uint8_t*>("abc"), test.length);
        writer.WriteBytes(zero.data() + 126, zero.size() - 126);
        ProjectorSettings read{};
        CByteReader reader(writer.Bytes());
        // A refused name still consumes its bytes, so the read succeeds in every row.
        EXPECT_TRUE(ReadSettings(reader, files, &read));
        EXPECT_EQ(FixedText(read.HelpFile, kFixedTextSize), test.extracted ? "RUN\\" + std::string(test.name) : "");
        EXPECT_EQ(files.files.size(), test.extracted ? 1u : 0u);
        EXPECT_EQ(files.reports.size(), !test.extracted && test.length > 0 ? 1u : 0u);
    }
}

// Four entries, the third with a name leaving the folder, which the reader drops.
std::vector<uint8_t> MovieRecord(uint32_t flags) {
    CByteWriter writer;
    WriteMovieListRecord(writer, flags,
                         {{MOVIE_KIND_MOVIE, "intro.swf", Bytes("movie one")},
                          {MOVIE_KIND_PLUGIN, "helper.dll", Bytes("plug")},
                          {MOVIE_KIND_MOVIE, "..\\escape.swf", Bytes("bad")},
                          {MOVIE_KIND_MOVIE, "main.swf", Bytes("movie two")}});
    return writer.Bytes();
}

TEST(MovieListRecord, EmbeddedFilesAndPlugIns) {
    CMemoryFiles files;
    std::vector<uint8_t> bytes = MovieRecord(MOVIES_EMBEDDED | MOVIES_RANDOM);
    MovieList list;
    CByteReader reader(bytes);
    // The flags come back as stored, 3 being the two bits. The bad entry is dropped with one
    // report while later entries are still read, and plug-ins go under Plug_Ins.
    ASSERT_TRUE(ReadMovieListRecord(reader, files, "C:\\exe\\", &list));
    EXPECT_EQ(list.flags, 3u);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].path, "RUN\\intro.swf");
    EXPECT_EQ(list.entries[1].path, "RUN\\Plug_Ins\\helper.dll");
    EXPECT_EQ(list.entries[1].kind, uint32_t(MOVIE_KIND_PLUGIN));
    EXPECT_EQ(list.entries[2].path, "RUN\\main.swf");
    EXPECT_EQ(files.files["RUN\\main.swf"], Bytes("movie two"));
    EXPECT_EQ(files.reports.size(), 1u);
    // ListMoviePaths keeps only movie entries.
    EXPECT_EQ(ListMoviePaths(list), (std::vector<std::string>{"RUN\\intro.swf", "RUN\\main.swf"}));
}

TEST(MovieListRecord, FilesNextToTheExecutable) {
    CMemoryFiles files;
    // Without MOVIES_EMBEDDED each name is joined to the executable's folder and nothing is
    // extracted, yet the bad name is still dropped.
    std::vector<uint8_t> bytes = MovieRecord(0);
    MovieList list;
    CByteReader reader(bytes);
    ASSERT_TRUE(ReadMovieListRecord(reader, files, "C:\\exe\\", &list));
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].path, "C:\\exe\\intro.swf");
    EXPECT_EQ(list.entries[2].path, "C:\\exe\\main.swf");
    EXPECT_TRUE(files.files.empty());
}

TEST(MovieListRecord, AFailedFileEndsTheListAndKeepsWhatCameBefore) {
    CMemoryFiles files;
    files.failingName = "helper.dll";
    std::vector<uint8_t> bytes = MovieRecord(MOVIES_EMBEDDED);
    MovieList list;
    CByteReader reader(bytes);
    // Extract fails for helper.dll, so the list stops there, keeping intro.swf, and the one report
    // is Extract's own.
    ReadMovieListRecord(reader, files, "", &list);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].path, "RUN\\intro.swf");
    EXPECT_EQ(files.reports.size(), 1u);
}

TEST(MovieListRecord, EarlyEnds) {
    std::vector<uint8_t> bytes = MovieRecord(MOVIES_EMBEDDED);
    // No cut gives a complete list, and at most the first two entries appear before the end.
    for (size_t length = 0; length < bytes.size(); length++) {
        CMemoryFiles files;
        MovieList list;
        CByteReader reader(bytes.data(), length);
        EXPECT_FALSE(ReadMovieListRecord(reader, files, "", &list));
        EXPECT_LE(list.entries.size(), 2u);
    }
    CByteWriter writer;
    writer.WriteU32(MOVIES_EMBEDDED);
    // Counts of 0xFFFFFFFF with no bytes behind them end the read with no entries.
    writer.WriteU32(0xFFFFFFFF);
    writer.WriteU32(1);
    writer.WriteText("a.swf");
    writer.WriteU32(0xFFFFFFFF);
    CMemoryFiles files;
    MovieList list;
    CByteReader reader(writer.Bytes());
    EXPECT_FALSE(ReadMovieListRecord(reader, files, "", &list));
    EXPECT_TRUE(list.entries.empty());
}

TEST(MovieListRecord, PickMovie) {
    MovieList list;
    for (int i = 0; i < 5; i++) list.entries.push_back({"m" + std::to_string(i), MOVIE_KIND_MOVIE});
    // Without MOVIES_RANDOM the first movie is picked whatever the seed.
    EXPECT_EQ(PickMovieIndex(list, 1), 0u);
    list.flags = MOVIES_RANDOM;
    // The C library's generator seeded with 1 first gives 41, with 2 45.
    EXPECT_EQ(PickMovieIndex(list, 1), 41u % 5);
    EXPECT_EQ(PickMovieIndex(list, 2), 45u % 5);
    // NextRandom advances state in place and returns each value of the sequence in turn.
    uint32_t state = 1;
    EXPECT_EQ(NextRandom(&state), 41u);
    EXPECT_EQ(NextRandom(&state), 18467u);
    EXPECT_EQ(NextRandom(&state), 6334u);
}

TEST(MaskListRecord, MasksAndNames) {
    CByteWriter writer;
    // Names are appended after the existing kept entry. The empty mask keeps its name but writes
    // no file, and the escaping name is dropped with one report.
    WriteMaskListRecord(writer, {{"star", Bytes("mask bytes")}, {"empty", {}}, {"..\\up", Bytes("x")}, {"ring", Bytes("r")}});
    CMemoryFiles files;
    std::vector<std::string> names{"kept"};
    CByteReader reader(writer.Bytes());
    ASSERT_TRUE(ReadMaskListRecord(reader, files, &names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "star", "empty", "ring"}));
    // Each mask is stored as RUN plus its name plus .msk.
    EXPECT_EQ(files.files["RUN\\star.msk"], Bytes("mask bytes"));
    EXPECT_EQ(files.files.count("RUN\\empty.msk"), 0u);
    EXPECT_EQ(files.reports.size(), 1u);
    // Every cut short of the whole record fails.
    for (size_t length = 0; length < writer.Bytes().size(); length++) {
        std::vector<std::string> partial;
        CByteReader cut(writer.Bytes().data(), length);
        EXPECT_FALSE(ReadMaskListRecord(cut, files, &partial));
    }
}

}  // namespace
