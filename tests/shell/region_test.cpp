// Mask files, their fit onto the scaled movie and the scan of renderings:
// the portable half of window shapes.
#include "shell/window_region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A mask file: the length word, then a region header with the fields given
// and the rectangles.
std::vector<uint8_t> Mask(const std::vector<RegionBox>& boxes, uint32_t headerSize = 32, uint32_t type = 1,
                          int64_t count = -1, int64_t length = -1) {
    std::vector<uint8_t> region = RegionData(boxes, {0, 0, 100, 100});
    std::memcpy(&region[0], &headerSize, 4);
    std::memcpy(&region[4], &type, 4);
    if (count >= 0) {
        uint32_t c = uint32_t(count);
        std::memcpy(&region[8], &c, 4);
    }
    uint32_t stated = length >= 0 ? uint32_t(length) : uint32_t(region.size());
    std::vector<uint8_t> file(4 + region.size());
    std::memcpy(&file[0], &stated, 4);
    std::memcpy(&file[4], region.data(), region.size());
    return file;
}

TEST(MaskRegion, WholeConsistentRegionsAreTaken) {
    std::vector<uint8_t> file = Mask({{0, 0, 10, 1}, {2, 1, 8, 2}});
    std::vector<uint8_t> region;
    ASSERT_TRUE(ReadMaskRegion(file.data(), file.size(), &region));
    EXPECT_EQ(region, std::vector<uint8_t>(file.begin() + 4, file.end()));
    // trailing bytes beyond the stated length are not part of it
    file.resize(file.size() + 7, 0xEE);
    ASSERT_TRUE(ReadMaskRegion(file.data(), file.size(), &region));
    EXPECT_EQ(region.size(), 32u + 2 * 16);
    // a length longer than the rectangles: the rectangles the count names
    std::vector<uint8_t> padded = Mask({{0, 0, 10, 1}}, 32, 1, -1, 32 + 16 + 16);
    padded.resize(4 + 32 + 16 + 16, 0);
    ASSERT_TRUE(ReadMaskRegion(padded.data(), padded.size(), &region));
    EXPECT_EQ(region.size(), 32u + 16);
}

TEST(MaskRegion, DamagedMasksGiveNothing) {
    std::vector<uint8_t> good = Mask({{0, 0, 10, 1}, {2, 1, 8, 2}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"length word cut", {32, 0}},
        {"length under the header", Mask({}, 32, 1, 0, 16)},
        {"length past the file", Mask({{0, 0, 1, 1}}, 32, 1, -1, 1000)},
        {"header size 40", Mask({{0, 0, 1, 1}}, 40)},
        {"type 2", Mask({{0, 0, 1, 1}}, 32, 2)},
        {"count past the data", Mask({{0, 0, 1, 1}}, 32, 1, 5)},
        {"huge count", Mask({{0, 0, 1, 1}}, 32, 1, 0x10000001)},
        {"huge length", Mask({}, 32, 1, -1, 0xFFFFFFFF)},
        {"cut inside the rectangles", std::vector<uint8_t>(good.begin(), good.end() - 5)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> region = {1, 2, 3};
        EXPECT_FALSE(ReadMaskRegion(c.bytes.data(), c.bytes.size(), &region)) << c.what;
        EXPECT_EQ(region, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}

TEST(MaskTransformTest, EachScaleModeFitsTheMovie) {
    struct Case {
        int32_t mode, cw, ch, mw, mh;
        float sx, sy, dx, dy;
    } cases[] = {
        {0, 800, 400, 400, 400, 1.0f, 1.0f, 200, 0},     // show all in a wider client: centred
        {0, 300, 300, 200, 100, 1.5f, 1.5f, 0, 75},
        {1, 800, 400, 400, 400, 2.0f, 2.0f, 0, -200},    // no border: the larger scale
        {2, 800, 300, 400, 100, 2.0f, 3.0f, 0, 0},       // exact fit stretches each way
        {3, 500, 301, 400, 100, 1.0f, 1.0f, 50, 100},    // no scale: centred, halves truncated
        {3, 300, 100, 401, 200, 1.0f, 1.0f, -50, -50},
        {0, 101, 100, 100, 100, 1.0f, 1.0f, 0, 0},       // (101 - 100) / 2 truncates
    };
    for (const Case& c : cases) {
        MaskTransform t;
        ASSERT_TRUE(ComputeMaskTransform(c.mode, c.cw, c.ch, c.mw, c.mh, &t)) << c.mode;
        EXPECT_FLOAT_EQ(t.sx, c.sx) << c.mode << " " << c.cw;
        EXPECT_FLOAT_EQ(t.sy, c.sy) << c.mode << " " << c.cw;
        EXPECT_FLOAT_EQ(t.dx, c.dx) << c.mode << " " << c.cw;
        EXPECT_FLOAT_EQ(t.dy, c.dy) << c.mode << " " << c.cw;
    }
    MaskTransform t;
    EXPECT_FALSE(ComputeMaskTransform(0, 640, 480, 0, 400, &t)) << "the movie's size is not known";
    EXPECT_FALSE(ComputeMaskTransform(2, 640, 480, 550, -1, &t));
}

// Rows as text: '#' opaque, '.' background.
std::vector<RegionBox> Scan(const std::vector<std::string>& rows, const RegionBox& area, int32_t minimumRun) {
    return ScanRuns(area, minimumRun, [&](int32_t x, int32_t y) { return rows[size_t(y)][size_t(x)] == '#'; });
}

bool Same(const std::vector<RegionBox>& got, const std::vector<RegionBox>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); i++)
        if (std::memcmp(&got[i], &want[i], sizeof(RegionBox)) != 0) return false;
    return true;
}

TEST(ScanRunsTest, RunsOfTwoOrMoreWithinTheArea) {
    std::vector<std::string> rows = {
        "#.##..###.",
        "..........",
        "##########",
        ".#.#.#.##.",
    };
    EXPECT_TRUE(Same(Scan(rows, {0, 0, 10, 4}, 2),
                     {{2, 0, 4, 1}, {6, 0, 9, 1}, {0, 2, 10, 3}, {7, 3, 9, 4}}));
    // single pixels count when asked (the builder's masks)
    EXPECT_EQ(Scan(rows, {0, 0, 10, 4}, 1).size(), 3u + 1 + 4);
    // the area clips runs at its edges, and a run clipped to one pixel goes
    EXPECT_TRUE(Same(Scan(rows, {3, 0, 7, 3}, 2), {{3, 2, 7, 3}}));
    EXPECT_TRUE(Same(Scan(rows, {3, 0, 8, 3}, 2), {{6, 0, 8, 1}, {3, 2, 8, 3}}));
    EXPECT_TRUE(Scan(rows, {0, 1, 10, 2}, 2).empty()) << "a blank row: no rectangles";
}

TEST(ScanRunsTest, RegionDataHoldsHeaderAndRectangles) {
    std::vector<uint8_t> data = RegionData({{1, 2, 3, 4}}, {0, 0, 10, 20});
    ASSERT_EQ(data.size(), 48u);
    uint32_t fields[8];
    std::memcpy(fields, data.data(), 32);
    EXPECT_EQ(fields[0], 32u);
    EXPECT_EQ(fields[1], 1u);
    EXPECT_EQ(fields[2], 1u);
    EXPECT_EQ(fields[3], 16u);
    EXPECT_EQ(fields[6], 10u);
    EXPECT_EQ(fields[7], 20u);
    int32_t box[4];
    std::memcpy(box, data.data() + 32, 16);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[3], 4);
}

}  // namespace
