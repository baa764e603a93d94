// Where a run's settings, masks and movies come from, on real resources, a
// real run folder and a registry key of the test's own.
#include "tests/shell/record_fixtures.h"
#include "tests/shell/resource_module.h"

#include "shell/packed_resource.h"
#include "shell/projector_sources.h"
#include "shell/run_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Wraps a raw record with PackBytes, the form the resources hold.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& raw) { return PackBytes(raw.data(), raw.size()); }

// The caption and product name tell runs apart. The run folder has an empty path, which
// WriteSettings needs only as an argument.
std::vector<uint8_t> SettingsRecord(const std::string& caption, uint32_t shapeMode) {
    ProjectorSettings settings{};
    settings.ProductName = "Product of " + caption;
    settings.ShapeMode = shapeMode;
    CopyToFixedText(settings.CaptionText, sizeof settings.CaptionText, caption);
    CRunFolder nowhere("");
    CByteWriter writer;
    WriteSettings(writer, nowhere, settings);
    return writer.Bytes();
}

// One mask whose bytes are "mask of " plus its name, so a test can tell from a file's bytes which
// mask was written.
std::vector<uint8_t> MaskRecord(const std::string& name) {
    CByteWriter writer;
    WriteMaskListRecord(writer, {{name, Bytes("mask of " + name)}});
    return writer.Bytes();
}

// Four entries with the plug-in in second place, so tests can tell the full list of four from the
// three movies that ListMovies returns.
std::vector<uint8_t> MovieRecord(uint32_t flags) {
    CByteWriter writer;
    WriteMovieListRecord(writer, flags,
                         {{MOVIE_KIND_MOVIE, "one.swf", Bytes("first movie")},
                          {MOVIE_KIND_PLUGIN, "helper.dll", Bytes("plug-in")},
                          {MOVIE_KIND_MOVIE, "two.swf", Bytes("second movie")},
                          {MOVIE_KIND_MOVIE, "three.swf", Bytes("third movie")}});
    return writer.Bytes();
}

class SourcesTest : public ::testing::Test {
protected:
    // The profile key includes the process id and is deleted first. Without that, a key left from
    // an earlier run would make the first Run behave like a second one.
    void SetUp() override {
        m_folder = MakeTempFolder("sources");
        m_run = m_folder + "\\run";
        CreateDirectoryA(m_run.c_str(), nullptr);
        m_files.reset(new CRunFolder(m_run + "\\"));  // as the projector keeps it
        m_profile = CProfile("VoscaTests", "Sources " + std::to_string(GetCurrentProcessId()));
        RegDeleteTreeA(HKEY_CURRENT_USER, m_profile.KeyPath().c_str());
    }
    // The modules are destroyed first, which frees and deletes their files, so RemoveTree can
    // empty the folder.
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, m_profile.KeyPath().c_str());
        m_modules.clear();
        RemoveTree(m_folder);
    }
    // The fixture owns the modules, so each handle stays loaded until TearDown.
    HMODULE Module(const std::vector<TestResource>& resources) {
        m_modules.emplace_back(new CResourceModule(m_folder, resources));
        return m_modules.back()->Handle();
    }
    // Settings with shape mode 2, the mask list and the movie list, each packed, as NORVIK
    // resources named ST, RG and ML.
    HMODULE Projector(const std::string& caption, uint32_t movieFlags) {
        return Module({{"NORVIK", "ST", Packed(SettingsRecord(caption, 2))},
                       {"NORVIK", "RG", Packed(MaskRecord("star"))},
                       {"NORVIK", "ML", Packed(MovieRecord(movieFlags))}});
    }
    std::unique_ptr<CProjectorSources> Run(HMODULE module, const std::vector<std::string>& arguments) {
        std::unique_ptr<CProjectorSources> sources(new CProjectorSources(m_profile, *m_files, module));
        sources->SetExecutableFolder("C:\\exe\\");
        sources->Load(arguments);
        return sources;
    }
    bool ProfileHasOptions(std::vector<uint8_t>* bytes = nullptr) {
        std::vector<uint8_t> stored;
        bool found = m_profile.GetBinary("Settings", "Options", &stored);
        if (bytes) *bytes = stored;
        return found;
    }
    std::string Caption(CProjectorSources& sources) { return sources.Settings().CaptionText; }

    std::string m_folder, m_run;
    std::unique_ptr<CRunFolder> m_files;
    CProfile m_profile;
    std::vector<std::unique_ptr<CResourceModule>> m_modules;
};

TEST_F(SourcesTest, FirstRunStoresTheProfileAndTheSecondUsesIt) {
    // With no profile yet, the ST record's raw bytes are stored unchanged as the Settings/Options
    // value.
    auto first = Run(Projector("first", MOVIES_EMBEDDED), {"projector.exe"});
    EXPECT_EQ(Caption(*first), "first");
    EXPECT_EQ(*first->Settings().ProductName, "Product of first");
    std::vector<uint8_t> stored;
    ASSERT_TRUE(ProfileHasOptions(&stored));
    EXPECT_EQ(stored, SettingsRecord("first", 2));
    EXPECT_EQ(first->Masks(), std::vector<std::string>{"star"});
    EXPECT_EQ(FileBytes(m_run + "\\star.msk"), Bytes("mask of star"));

    // A changed ST does not reach a user who has the profile value.
    auto second = Run(Projector("second", MOVIES_EMBEDDED), {"projector.exe"});
    EXPECT_EQ(Caption(*second), "first");
    ASSERT_TRUE(ProfileHasOptions(&stored));
    EXPECT_EQ(stored, SettingsRecord("first", 2));
    EXPECT_EQ(second->Masks(), std::vector<std::string>{"star"});
}

TEST_F(SourcesTest, EmbeddedMoviesAndPlugIns) {
    auto sources = Run(Projector("p", MOVIES_EMBEDDED), {"projector.exe"});
    const MovieList& movies = sources->Movies();
    // The plug-in counts among the entries and is written under Plug_Ins, but ListMovies leaves it
    // out.
    ASSERT_EQ(movies.entries.size(), 4u);
    EXPECT_EQ(movies.entries[1].path, m_run + "\\Plug_Ins\\helper.dll");
    EXPECT_EQ(FileBytes(m_run + "\\Plug_Ins\\helper.dll"), Bytes("plug-in"));
    EXPECT_EQ(FileBytes(m_run + "\\two.swf"), Bytes("second movie"));
    EXPECT_EQ(sources->ListMovies(),
              (std::vector<std::string>{m_run + "\\one.swf", m_run + "\\two.swf", m_run + "\\three.swf"}));
    EXPECT_EQ(sources->PickMovie(), m_run + "\\one.swf");
}

TEST_F(SourcesTest, FilesNextToTheExecutableAndRandomPicks) {
    // Without MOVIES_EMBEDDED nothing is written to the run folder, and the entries are only the
    // three movies next to the executable.
    auto sources = Run(Projector("p", MOVIES_RANDOM), {"projector.exe"});
    EXPECT_EQ(sources->ListMovies(),
              (std::vector<std::string>{"C:\\exe\\one.swf", "C:\\exe\\two.swf", "C:\\exe\\three.swf"}));
    EXPECT_EQ(sources->Movies().entries.size(), 3u);
    EXPECT_FALSE(FileExists(m_run + "\\one.swf"));
    // Seeds 1, 2 and 6 give 41, 45 and 58 first: entries 2, 0 and 1.
    EXPECT_EQ(sources->PickMovie(1), "C:\\exe\\three.swf");
    EXPECT_EQ(sources->PickMovie(2), "C:\\exe\\one.swf");
    EXPECT_EQ(sources->PickMovie(6), "C:\\exe\\two.swf");
}

TEST_F(SourcesTest, CommandLineMoviesReplaceTheList) {
    // A path longer than MAX_PATH, kept whole.
    std::string longPath = "C:\\" + std::string(300, 'd') + "\\movie.swf";
    // Only "a.swf" and the long path become entries; the /o: switch and "/x" do not. The flags
    // drop to 0, so even PickMovie(1) takes the first entry instead of picking at random.
    auto sources = Run(Projector("p", MOVIES_EMBEDDED | MOVIES_RANDOM),
                       {"projector.exe", "a.swf", "/o:" + m_folder + "\\missing.opt", longPath, "/x"});
    ASSERT_EQ(sources->Movies().entries.size(), 2u);
    EXPECT_EQ(sources->Movies().flags, 0u);
    EXPECT_EQ(sources->PickMovie(1), "a.swf");
    EXPECT_EQ(sources->ListMovies()[1], longPath);
    EXPECT_FALSE(FileExists(m_run + "\\one.swf"));
    // A missing options file is skipped: settings still come from ST.
    EXPECT_EQ(Caption(*sources), "p");
}

TEST_F(SourcesTest, OptionsFileLeavesProfileAndMasksAlone) {
    // The options file holds an unpacked settings record followed directly by a mask record.
    std::string options = m_folder + "\\settings.opt";
    std::vector<uint8_t> record = SettingsRecord("from options", 1);
    std::vector<uint8_t> masks = MaskRecord("ring");
    record.insert(record.end(), masks.begin(), masks.end());
    HANDLE file = CreateFileA(options.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
    CloseHandle(file);

    // Both spellings of the switch must give the same result.
    for (const char* prefix : {"/o:", "/O:"}) {
        SCOPED_TRACE(prefix);
        auto sources = Run(Projector("resources", MOVIES_EMBEDDED), {"projector.exe", prefix + options});
        EXPECT_EQ(Caption(*sources), "from options");
        EXPECT_EQ(sources->Settings().ShapeMode, 1u);
        EXPECT_EQ(sources->Masks(), std::vector<std::string>{"ring"});
        // The options file's masks replace RG, so "star" is never written, and options from a file
        // are never stored in the profile.
        EXPECT_FALSE(FileExists(m_run + "\\star.msk"));
        EXPECT_FALSE(ProfileHasOptions());
        // Not a movie: the list comes from ML.
        EXPECT_EQ(sources->ListMovies().size(), 3u);
    }

    // An options file that exists but cannot be opened: reported, then
    // zero settings, no masks, and still no profile.
    HANDLE locked = CreateFileA(options.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    auto sources = Run(Projector("resources", MOVIES_EMBEDDED), {"projector.exe", "/o:" + options});
    CloseHandle(locked);
    EXPECT_EQ(Caption(*sources), "");
    EXPECT_TRUE(sources->Masks().empty());
    EXPECT_FALSE(ProfileHasOptions());
}

TEST_F(SourcesTest, MissingOrDamagedRecordsGiveDefaultsAndNoProfile) {
    // The cut record is packed after being halved, so the container is valid but the record ends
    // early; the damaged case instead flips byte 30 of the packed bytes, so the container itself
    // fails.
    std::vector<uint8_t> cut = SettingsRecord("cut", 2);
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> damaged = Packed(SettingsRecord("x", 2));
    damaged[30] ^= 0xFF;
    struct Case {
        const char* what;
        std::vector<TestResource> resources;
        const char* caption;  // what was read before the record ended
    };
    const Case cases[] = {
        {"nothing there", {{"NORVIK", "OTHER", {1}}}, ""},
        {"damaged containers", {{"NORVIK", "ST", damaged}, {"NORVIK", "ML", {0}}, {"NORVIK", "RG", {0}}}, ""},
        {"a record that ends early", {{"NORVIK", "ST", Packed(cut)}}, "cut"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto sources = Run(Module(test.resources), {"projector.exe"});
        EXPECT_EQ(Caption(*sources), test.caption);
        EXPECT_TRUE(sources->Masks().empty());
        EXPECT_TRUE(sources->Movies().entries.empty());
        EXPECT_FALSE(ProfileHasOptions());
    }
}

TEST_F(SourcesTest, ProfileRewrittenOnRequest) {
    auto sources = Run(Projector("first", 0), {"projector.exe"});
    // Edits the loaded settings, then writes them over the profile value. The next run uses the
    // edited caption even though ST is unchanged.
    CopyToFixedText(sources->Settings().CaptionText, kFixedTextSize, "edited");
    ASSERT_TRUE(sources->StoreInProfile());
    auto again = Run(Projector("first", 0), {"projector.exe"});
    EXPECT_EQ(Caption(*again), "edited");
}

}  // namespace
