// The builder as a user runs it, under wine: projects written to disk, the
// program started, its output read back through the projector's loaders.
#include "tests/shell/record_fixtures.h"
#include "tests/shell/resource_module.h"

#include "engine/vosca.h"
#include "shell/movie_list.h"
#include "shell/packed_resource.h"
#include "shell/projector_sources.h"
#include "shell/resource_loader.h"
#include "shell/run_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <memory>

#ifndef BUILDER_EXE
#error BUILDER_EXE names the builder program
#endif

namespace {

using RunResult = ProgramResult;

// Quotes the builder's converted Windows path so spaces in it survive, and runs it with folder as
// the working folder; the result carries the exit code and captured output.
RunResult RunBuilder(const std::string& folder, const std::string& arguments) {
    return RunProgram("\"" + WindowsPath(BUILDER_EXE) + "\" " + arguments, folder);
}

// The stream is a temporary, so the file is closed before returning; binary mode keeps "\n" from
// becoming "\r\n".
void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A bottom-up 24-bit bitmap file from rows of 0xRRGGBB pixels, top row first.
std::vector<uint8_t> Bitmap(const std::vector<std::vector<uint32_t>>& rows) {
    // Each row is padded to a multiple of four bytes: width 4 gives 12 bytes, width 3 gives 9
    // rounded up to 12, and width 1 gives 3 rounded up to 4. rows must be non-empty, and all rows
    // must have the width of the first.
    uint32_t width = uint32_t(rows[0].size()), height = uint32_t(rows.size());
    uint32_t stride = (width * 3 + 3) & ~3u;
    CByteWriter writer;
    writer.WriteU8('B');
    writer.WriteU8('M');
    // These are the file size, a reserved word, pixel offset 54 (14-byte file header plus 40-byte
    // info header), info header size 40, width, and a positive height, which means rows run
    // bottom-up.
    for (uint32_t value : {54 + stride * height, 0u, 54u, 40u, width, height}) writer.WriteU32(value);
    // One plane, 24 bits per pixel.
    writer.WriteU16(1);
    writer.WriteU16(24);
    // No compression, the pixel data size, then resolution and palette fields left at zero.
    for (uint32_t value : {0u, stride * height, 0u, 0u, 0u, 0u}) writer.WriteU32(value);
    // Counts y down from height-1 to 0, so the last given row is stored first, as bottom-up order
    // requires.
    for (uint32_t y = height; y-- > 0;) {
        for (uint32_t pixel : rows[y]) {
            // Pixels are stored blue, green, red: 0x123456 becomes 0x56, 0x34, 0x12.
            writer.WriteU8(uint8_t(pixel));
            writer.WriteU8(uint8_t(pixel >> 8));
            writer.WriteU8(uint8_t(pixel >> 16));
        }
        for (uint32_t pad = width * 3; pad < stride; pad++) writer.WriteU8(0);
    }
    return writer.Bytes();
}

// Compiles script source with the engine and copies the resulting byte-code image into a vector.
std::vector<uint8_t> CompiledImage(const std::string& source) {
    JsInterp* interp = js_create_interp(nullptr);
    uint8_t* image = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(js_compile_data_to_byte_code(interp, source.data(), uint32_t(source.size()), &image, &length));
    std::vector<uint8_t> bytes(image, image + length);
    js_destroy_interp(interp);
    return bytes;
}

// Runs an image in a fresh interpreter and returns its integer result, or -1 when the result is
// not an integer, so a result of the wrong type fails the caller's comparison.
int32_t RunImage(const std::vector<uint8_t>& image) {
    JsInterp* interp = js_create_interp(nullptr);
    EXPECT_TRUE(js_execute_byte_code(interp, image.data(), uint32_t(image.size())));
    JsValue result;
    js_result(interp, &result);
    js_destroy_interp(interp);
    return result.tag == VT_INTEGER ? result.u.integer : -1;
}

class BuilderTest : public ::testing::Test {
protected:
    // The running test program serves as the runtime that the builder copies into its output.
    // m_run is the folder the read-back code extracts embedded files into.
    void SetUp() override {
        m_folder = MakeTempFolder("builder");
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        m_runtime = self;
        m_output = m_folder + "\\projector.exe";
        m_run = m_folder + "\\run";
        CreateDirectoryA(m_run.c_str(), nullptr);
    }
    void TearDown() override {
        // Releases the loaded output before the folder is removed, since a loaded module keeps its
        // file open.
        m_module.reset();
        RemoveTree(m_folder);
    }
    std::string Path(const std::string& name) const { return m_folder + "\\" + name; }
    // Releases any loaded output first so the builder can replace the file. The arguments are
    // project, runtime and output, in that order.
    RunResult Build(const std::string& project) {
        m_module.reset();
        WriteFileText(Path("project.prj"), project);
        return RunBuilder(m_folder, "\"" + Path("project.prj") + "\" \"" + m_runtime + "\" \"" + m_output + "\"");
    }
    // Reloads the output on every call so it reflects the latest build; the handle stays valid
    // only until the next Output, Build or TearDown.
    HMODULE Output() {
        m_module.reset();
        m_module.reset(new Loaded(m_output));
        return m_module->module;
    }
    std::vector<uint8_t> Unpacked(const char* type, const char* name) {
        std::vector<uint8_t> raw;
        // LoadPackedResource takes the name before the type, the reverse of this helper's
        // parameter order.
        EXPECT_TRUE(LoadPackedResource(name, type, &raw, Output())) << name;
        return raw;
    }
    // Settings read from the output's ST, and the record's bytes.
    ProjectorSettings ReadBack(std::vector<uint8_t>* record = nullptr) {
        // ReadSettings must succeed and consume the record exactly, leaving no trailing bytes.
        std::vector<uint8_t> raw = Unpacked("NORVIK", "ST");
        CRunFolder files(m_run);
        ProjectorSettings settings{};
        CByteReader reader(raw);
        EXPECT_TRUE(ReadSettings(reader, files, &settings));
        EXPECT_EQ(reader.Position(), raw.size());
        if (record) *record = raw;
        return settings;
    }
    // Serializes with a run folder on the same path the read used, so the bytes can be compared
    // directly with the record ReadBack returned.
    std::vector<uint8_t> Rewritten(const ProjectorSettings& settings) {
        CRunFolder files(m_run);
        CByteWriter writer;
        WriteSettings(writer, files, settings);
        return writer.Bytes();
    }

    // Loads the output as a data file, which gives access to its resources without running its
    // code, and frees it on destruction.
    struct Loaded {
        explicit Loaded(const std::string& path) : module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
            EXPECT_NE(module, nullptr) << path;
        }
        ~Loaded() {
            if (module) FreeLibrary(module);
        }
        HMODULE module;
    };

    std::string m_folder, m_runtime, m_output, m_run;
    std::unique_ptr<Loaded> m_module;
};

TEST_F(BuilderTest, EveryResourceReadsBack) {
    WriteFileText(Path("help.chm"), "help content");
    WriteFileText(Path("about.bmp"), "about picture");
    WriteFileText(Path("intro.swf"), "intro movie");
    WriteFileText(Path("main.swf"), "main movie");
    WriteFileText(Path("helper.dll"), "plug-in");
    WriteFileText(Path("control.ocx"), "control file");
    WriteFileText(Path("picture.bmp"), "BM picture");
    WriteFileText(Path("msvcrt.dll"), "support one");
    WriteFileText(Path("init.vcs"), "var x = 1 + 2;\nx;\n");
    WriteFileBytes(Path("tools.vcb"), CompiledImage("var y = 40; y + 2;"));
    // K matches the #FF00FF key colour given for the shape mask below; X is any other colour.
    const uint32_t K = 0xFF00FF, X = 0x123456;
    // A 4 by 3 bitmap whose non-key pixels form the runs listed where shape.msk is checked.
    WriteFileBytes(Path("shape.bmp"), Bitmap({{K, X, X, K}, {X, K, X, X}, {K, K, K, K}}));
    CByteWriter ready;
    // A ready-made mask file; the builder embeds it, and the projector must write it back byte for
    // byte.
    for (uint32_t word : {48u, 32u, 1u, 1u, 16u, 0u, 0u, 5u, 5u, 0u, 0u, 5u, 5u}) ready.WriteU32(word);
    WriteFileBytes(Path("ready.msk"), ready.Bytes());

    // Each key appears once, with values at or near their limits. CaptionText carries two bytes
    // above 0x7F, and ReservedAboutText is 259 characters, one short of the length the error test
    // rejects.
    RunResult result = Build(R"(# every field
ProductName = Product
ReservedText1 = ""
CompanyName = Company
LegalText = (c) 2026
VersionText = 1.2.3
ShapeMode = 2
BorderStyle = 0x10010
BorderIcons = 0x1111
MovieScale = 0x100
ClipShapeName = star
CaptionText = )" "Caption \xE9t\xE9" R"(
SizeMode = 4
CustomWidth = 65535
CustomHeight = 75
Alignment = 10
PosLeft = 12
PosTop = 0x8000
KeepRatio = 1
LeftClick = 1
RightClick = 2
KeyPress = 0x110
ExitKeys = 0x11
DisableFlags = 0x111
HotKeyCode = 0x7B
HotKeyModifiers = 6
MenuItems = 0x1111
BehaviourFlags = 0x1113
MiscFlags = 0x1101
BackColor = #112233
HelpFile = help.chm
WebCaption = Web
WebAddress = http://example.org/
MailAddress = mailto:someone@example.org
WebColor = 0xFF0000
MailColor = 0xFFFFFFFF
WebFont = -12, 0, 900, -900, 700, 1, 1, 0, 204, 3, 2, 1, 0x22, Arial
MailFont = -2147483648, 2147483647, 0, 0, 400, 0, 0, 1, 255, 0, 0, 255, 255, FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF
PictureFlags = 0x1100
ReservedAbout = 7
PictureFile = about.bmp
ReservedAboutText = )" + std::string(259, 'r') + R"(
BuilderWord1 = 0xDEADBEEF
BuilderText1 = builder
BuilderWord2 = 2
BuilderTime = 2026, 12, 2, 15, 23, 59, 59, 999
BuilderWord3 = 3
BuilderText2 = text2
BuilderShort1 = 65535
BuilderShort2 = 1

[movies]
Random = yes
Embedded = yes
movie = intro.swf
plugin = helper.dll
movie = main.swf

[masks]
shape = shape.bmp, #FF00FF
ready = ready.msk

[scripts]
Initialize = init.vcs
Tools = tools.vcb

[resources]
ID = Example Company/Demo\1.0
FP = control.ocx
BK = picture.bmp
$1 = msvcrt.dll
)");
    ASSERT_EQ(result.exitCode, 0u) << result.output;

    // The fixture's settings match the project's values, except the help and picture files; these
    // come back as paths in the run folder, where reading extracts them.
    ProjectorSettings expected = DistinctiveSettings();
    CopyToFixedText(expected.HelpFile, kFixedTextSize, m_run + "\\help.chm");
    CopyToFixedText(expected.PictureFile, kFixedTextSize, m_run + "\\about.bmp");

    std::vector<uint8_t> record;
    ProjectorSettings settings = ReadBack(&record);
    EXPECT_EQ(FirstDifference(settings, expected), "");
    // The extracted files keep the contents written for the project.
    EXPECT_EQ(FileBytes(m_run + "\\help.chm"), Bytes("help content"));
    EXPECT_EQ(FileBytes(m_run + "\\about.bmp"), Bytes("about picture"));
    // Writing the read settings again must reproduce the stored record exactly.
    EXPECT_EQ(Rewritten(settings), record);

    // Every packed resource carries the true CRC-32 of its content.
    const char* const packed[][2] = {{"NORVIK", "ST"}, {"NORVIK", "ML"}, {"NORVIK", "RG"},  {"NORVIK", "FP"},
                                     {"NORVIK", "BK"}, {"VOSCA", "INITIALIZE"}, {"VOSCA", "TOOLS"}, {"SUPPORT", "$1"}};
    for (const auto& resource : packed) {
        SCOPED_TRACE(resource[1]);
        std::vector<uint8_t> container = LoadResourceCopy(resource[1], resource[0], Output());
        std::vector<uint8_t> raw = Unpacked(resource[0], resource[1]);
        // Bytes 12 to 15 of the container hold the stored CRC-32, little-endian; requiring more
        // than 16 bytes keeps those reads in range.
        ASSERT_GT(container.size(), 16u);
        uint32_t stored = uint32_t(container[12]) | uint32_t(container[13]) << 8 | uint32_t(container[14]) << 16 |
                          uint32_t(container[15]) << 24;
        // crc32 with an initial value of 0 is zlib's standard CRC-32, here taken over the unpacked
        // content.
        EXPECT_EQ(stored, uint32_t(crc32(0, raw.data(), uInt(raw.size()))));
    }
    EXPECT_EQ(Unpacked("NORVIK", "FP"), Bytes("control file"));
    EXPECT_EQ(Unpacked("NORVIK", "BK"), Bytes("BM picture"));
    EXPECT_EQ(Unpacked("SUPPORT", "$1"), Bytes("support one"));
    // Support slots with no file hold a single zero byte rather than a packed resource.
    for (const char* empty : {"$2", "$3", "$4"})
        EXPECT_EQ(LoadResourceCopy(empty, "SUPPORT", Output()), std::vector<uint8_t>{0}) << empty;
    std::vector<uint8_t> id = LoadResourceCopy("ID", "NORVIK", Output());
    std::string idText;
    // The ID is stored as 16-bit units. Taking the low byte of each rebuilds ASCII text, including
    // the terminating zero that the comparison expects.
    for (size_t i = 0; i + 1 < id.size(); i += 2) idText += char(id[i]);
    EXPECT_EQ(idText, std::string("Example Company/Demo\\1.0") + '\0');

    // Scripts are found in any letter case and run.
    EXPECT_EQ(RunImage(Unpacked("Vosca", "initialize")), 3);
    EXPECT_EQ(RunImage(Unpacked("VOSCA", "Tools")), 42);

    // Movies, plug-ins and masks through the projector's start-up order.
    CRunFolder files(m_run);
    // A profile key named with the process id keeps concurrent runs apart. It is deleted right
    // after Load so no key is left behind.
    CProfile profile("VoscaTests", "Builder " + std::to_string(GetCurrentProcessId()));
    CProjectorSources sources(profile, files, Output());
    sources.Load({"projector.exe"});
    RegDeleteTreeA(HKEY_CURRENT_USER, profile.KeyPath().c_str());
    // With Embedded set, the movies are listed as files in the run folder and the plug-in lands in
    // its Plug_Ins subfolder.
    EXPECT_EQ(sources.Movies().flags, uint32_t(MOVIES_RANDOM | MOVIES_EMBEDDED));
    EXPECT_EQ(sources.ListMovies(), (std::vector<std::string>{m_run + "\\intro.swf", m_run + "\\main.swf"}));
    EXPECT_EQ(FileBytes(m_run + "\\Plug_Ins\\helper.dll"), Bytes("plug-in"));
    EXPECT_EQ(FileBytes(m_run + "\\main.swf"), Bytes("main movie"));
    // Masks come back in project order: shape is built from the bitmap, and ready is copied
    // unchanged.
    EXPECT_EQ(sources.Masks(), (std::vector<std::string>{"shape", "ready"}));
    EXPECT_EQ(FileBytes(m_run + "\\ready.msk"), ready.Bytes());
    CByteWriter shape;
    // Runs of the bitmap's rows: (1,0)-(3,1), (0,1)-(1,2), (2,1)-(4,2).
    for (uint32_t word : {80u, 32u, 1u, 3u, 48u, 0u, 0u, 4u, 2u, 1u, 0u, 3u, 1u, 0u, 1u, 1u, 2u, 2u, 1u, 4u, 2u})
        shape.WriteU32(word);
    EXPECT_EQ(FileBytes(m_run + "\\shape.msk"), shape.Bytes());
}

// Each project holds edge values; the record read back from the output
// gives them and rewrites to the same bytes.
TEST_F(BuilderTest, EdgeValuesRewriteToTheSameBytes) {
    // longText reaches 259 characters, the most a text field accepts given that 260 is rejected;
    // face is a 31-character face name.
    const std::string longText(259, 'w');
    const std::string face(31, 'F');
    struct Case {
        std::string lines;
        std::function<bool(const ProjectorSettings&)> holds;
    };
    // Each case pairs project lines with a check on the read settings. An empty project leaves the
    // optional texts absent, while an empty value or "" makes them present but empty. Quotes keep
    // leading and trailing spaces (1 + 257 + 1 = 259 characters). Fonts and time stamps take their
    // extreme field values.
    const Case cases[] = {
        {"", [](const ProjectorSettings& s) { return !s.ProductName && !s.BuilderText1 && s.CaptionText[0] == 0; }},
        {"ProductName =\nWebCaption = \"\"",
         [](const ProjectorSettings& s) { return s.ProductName && s.ProductName->empty() && s.WebCaption->empty(); }},
        {"CaptionText = " + longText + "\nBuilderText2 = \" " + std::string(257, 'b') + " \"",
         [&](const ProjectorSettings& s) {
             return s.CaptionText == longText && std::string(s.BuilderText2) == " " + std::string(257, 'b') + " ";
         }},
        {"WebFont = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, " + face +
             "\nMailFont = -1, -1, -1, -1, -1, 255, 255, 255, 255, 255, 255, 255, 255, \"  \"",
         [&](const ProjectorSettings& s) {
             return s.WebFont.faceName == face && std::string(s.MailFont.faceName) == "  " &&
                    s.MailFont.height == -1 && s.MailFont.pitchAndFamily == 255;
         }},
        {"BuilderTime = 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535",
         [](const ProjectorSettings& s) { return s.BuilderTime.year == 65535 && s.BuilderTime.milliseconds == 65535; }},
        {"BuilderTime = 1601, 1, 1, 1, 0, 0, 0, 0\nBackColor = 0",
         [](const ProjectorSettings& s) { return s.BuilderTime.year == 1601 && s.BuilderTime.day == 1; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines.substr(0, 60));
        // A project without an ID fails to build, so each case appends one.
        RunResult result = Build(test.lines + "\n[resources]\nID = Edge/Values\n");
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        std::vector<uint8_t> record;
        ProjectorSettings settings = ReadBack(&record);
        EXPECT_TRUE(test.holds(settings));
        EXPECT_EQ(Rewritten(settings), record);
    }
}

// None of these files exist; without Embedded, the builder stores the names and accepts them
// without finding the files.
TEST_F(BuilderTest, MoviesBesideTheProjectorAreNamesNotFiles) {
    RunResult result =
        Build("[movies]\nRandom = yes\nmovie = movies\\intro.swf\nplugin = helper.dll\nmovie = main.swf\n"
              "[resources]\nID = A/B\n");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    CRunFolder files(m_run);
    CProfile profile("VoscaTests", "Beside " + std::to_string(GetCurrentProcessId()));
    CProjectorSources sources(profile, files, Output());
    // Relative movie names resolve against the executable folder set here and keep subfolders such
    // as movies\.
    sources.SetExecutableFolder("C:\\projector\\");
    sources.Load({"projector.exe"});
    RegDeleteTreeA(HKEY_CURRENT_USER, profile.KeyPath().c_str());
    // Only Random is set, and the plug-in entry does not appear among the movies.
    EXPECT_EQ(sources.Movies().flags, uint32_t(MOVIES_RANDOM));
    EXPECT_EQ(sources.ListMovies(),
              (std::vector<std::string>{"C:\\projector\\movies\\intro.swf", "C:\\projector\\main.swf"}));
}

TEST_F(BuilderTest, DefaultsForControlPictureAndSupport) {
    // A project with only an ID gets defaults. The control is the flash.ocx found beside the
    // builder, and the picture is a bitmap, checked only by its BM signature and a size beyond the
    // 54 header bytes.
    ASSERT_EQ(Build("[resources]\nID = A/B\n").exitCode, 0u);
    std::string builder = WindowsPath(BUILDER_EXE);
    std::vector<uint8_t> player = FileBytes(builder.substr(0, builder.find_last_of("\\/") + 1) + "flash.ocx");
    ASSERT_FALSE(player.empty());
    EXPECT_EQ(Unpacked("NORVIK", "FP"), player);
    std::vector<uint8_t> picture = Unpacked("NORVIK", "BK");
    ASSERT_GT(picture.size(), 54u);
    EXPECT_EQ(picture[0], 'B');
    EXPECT_EQ(picture[1], 'M');
    std::vector<uint8_t> raw;
    // With no support files given, slot $4 holds no packed resource.
    EXPECT_FALSE(LoadPackedResource("$4", "SUPPORT", &raw, Output()));
    EXPECT_TRUE(Unpacked("NORVIK", "ML").size() == 8);  // flags and a count of 0

    // FP = none leaves the control resource out of the output altogether.
    ASSERT_EQ(Build("[resources]\nID = A/B\nFP = none\n").exitCode, 0u);
    EXPECT_EQ(FindResourceA(Output(), "FP", "NORVIK"), nullptr);
}

// Every failure names the file and line, exits non-zero and leaves OUTPUT
// as it was.
TEST_F(BuilderTest, ErrorsLeaveTheOutputAlone) {
    // Inputs for the failure cases: a valid movie, plus a script source, a byte-code file and a
    // mask file that are each malformed.
    WriteFileText(Path("good.swf"), "movie");
    WriteFileText(Path("broken.vcs"), "var x = ;\n");
    WriteFileText(Path("broken.vcb"), "VS1b\x05\x00\x00\x00");
    WriteFileText(Path("not.msk"), "not a mask");
    const std::string id = "[resources]\nID = A/B\n";
    struct Case {
        std::string project;
        const char* where;
        const char* message;
    };
    // where is the project line the message must name in parentheses; a missing ID is reported one
    // past the last line.
    const Case cases[] = {
        {"ShapeMode = 1\nNoSuchField = 1\n" + id, "(2)", "unknown key \"NoSuchField\""},
        {"ShapeMode = one\n" + id, "(1)", "bad value \"one\""},
        {"CustomWidth = 65536\n" + id, "(1)", "bad value \"65536\""},
        {"ShapeMode = 0x\n" + id, "(1)", "bad value"},
        {"ShapeMode = -1\n" + id, "(1)", "bad value"},
        {"CaptionText = " + std::string(260, 'c') + "\n" + id, "(1)", "longer than 259"},
        {"WebFont = 1, 2, 3\n" + id, "(1)", "bad font"},
        {"WebFont = 0,0,0,0,0,0,0,0,256,0,0,0,0, Arial\n" + id, "(1)", "bad value \"256\""},
        {"BuilderTime = 1, 2\n" + id, "(1)", "bad time stamp"},
        {"BackColor = #12345G\n" + id, "(1)", "bad colour"},
        {"HelpFile = missing.chm\n" + id, "(1)", "missing file \"missing.chm\""},
        {"[movies]\nmovie = good.swf\nmovie = gone.swf\nEmbedded = yes\n" + id, "(3)", "missing file \"gone.swf\""},
        {"[movies]\nShuffle = yes\n" + id, "(2)", "unknown key \"Shuffle\""},
        {"[scripts]\nInitialize = broken.vcs\n" + id, "(2)", "error: line"},
        {"[scripts]\nTools = broken.vcb\n" + id, "(2)", "not a compiled script image"},
        {"[scripts]\n..\\up = good.swf\n" + id, "(2)", "bad name"},
        {"[masks]\nshape = not.msk\n" + id, "(2)", "not a mask file"},
        {"[masks]\nshape = good.swf, #FF00FF\n" + id, "(2)", "not a Windows bitmap"},
        {"[unknown]\n" + id, "(1)", "unknown section"},
        {"[resources]\nID = no-slash\n", "(2)", "expected registry-key/profile-name"},
        {"ShapeMode = 1\n", "(2)", "no ID"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.project.substr(0, 60));
        // The output is reset before each build, so any write to it would show.
        WriteFileText(m_output, "previous projector");
        RunResult result = Build(test.project);
        EXPECT_NE(result.exitCode, 0u);
        EXPECT_NE(result.output.find("project.prj" + std::string(test.where) + ": "), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find(test.message), std::string::npos) << result.output;
        EXPECT_EQ(FileBytes(m_output), Bytes("previous projector"));
        // No temporary file named after the output may be left behind.
        EXPECT_FALSE(FileExists(m_output + ".building"));
    }
    // A runtime that cannot be copied fails before anything is written.
    WriteFileText(Path("project.prj"), id);
    // The runtime path does not exist, so copying it fails and the output keeps its previous
    // bytes.
    RunResult result = RunBuilder(m_folder, "\"" + Path("project.prj") + "\" \"" + Path("none.exe") + "\" \"" + m_output + "\"");
    EXPECT_NE(result.exitCode, 0u);
    EXPECT_NE(result.output.find("cannot copy the runtime"), std::string::npos) << result.output;
    EXPECT_EQ(FileBytes(m_output), Bytes("previous projector"));
}

TEST_F(BuilderTest, OptionsFileFeedsTheProjector) {
    // Black is the key colour, so only the two white pixels of the one-row bitmap belong to the
    // ring mask.
    const uint32_t K = 0x000000, X = 0xFFFFFF;
    WriteFileBytes(Path("ring.bmp"), Bitmap({{X, K, X}}));
    WriteFileText(Path("project.prj"), "CaptionText = From options\nShapeMode = 2\n[masks]\nring = ring.bmp, #000000\n");
    std::string options = Path("settings.opt");
    // With --options, the builder is given only the options path and the project, with no runtime
    // or output.
    RunResult result = RunBuilder(m_folder, "--options \"" + options + "\" \"" + Path("project.prj") + "\"");
    ASSERT_EQ(result.exitCode, 0u) << result.output;

    CRunFolder files(m_run);
    CProfile profile("VoscaTests", "Options " + std::to_string(GetCurrentProcessId()));
    // The projector reads from an empty resource module, so the caption and mask can come only
    // from the /O: options file.
    CResourceModule empty(m_folder, {});
    CProjectorSources sources(profile, files, empty.Handle());
    sources.Load({"projector.exe", "/O:" + options});
    EXPECT_STREQ(sources.Settings().CaptionText, "From options");
    EXPECT_EQ(sources.Masks(), std::vector<std::string>{"ring"});
    EXPECT_EQ(FileBytes(m_run + "\\ring.msk").size(), 4u + 32u + 2u * 16u);
    std::vector<uint8_t> stored;
    // Settings read from an options file are not saved to the profile.
    EXPECT_FALSE(profile.GetBinary("Settings", "Options", &stored));
}

TEST_F(BuilderTest, DumpShowsTheResources) {
    WriteFileText(Path("init.vcs"), "1;");
    WriteFileText(Path("help.hlp"), "12345");
    ASSERT_EQ(Build("ProductName = Dumped\nHelpFile = help.hlp\n[scripts]\nInit = init.vcs\n[resources]\nID = A/B\n")
                  .exitCode,
              0u);
    // --dump prints the output's settings and resources as text with CRLF line ends, including
    // each packed resource's size and CRC check.
    RunResult result = RunBuilder(m_folder, "--dump \"" + m_output + "\"");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    for (const char* line : {"ProductName = Dumped\r\n", "HelpFile = help.hlp (5 bytes)\r\n", "INIT ; ", "ID = A/B\r\n",
                             "; $2: placeholder", "; ST: 319 bytes, CRC-32 correct"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    // Dumping a missing file fails, and running with no arguments exits with 2.
    EXPECT_NE(RunBuilder(m_folder, "--dump \"" + Path("none.exe") + "\"").exitCode, 0u);
    EXPECT_EQ(RunBuilder(m_folder, "").exitCode, 2u);
}

}  // namespace
