#include "wayland/Damage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "front/ShownFrame.h"

namespace {

// The tiles of a 4x1 grid that a plan from the record to litNow covers, as "#" and ".".
std::string Planned(ShownFrame& shown, const unsigned char* litNow)
{
    std::string tiles(4, '.');
    const int count = PlanShownRuns(shown, litNow);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < shown.bands[i].columnCount; ++c) {
            tiles[static_cast<size_t>(shown.bands[i].firstColumn + c)] = '#';
        }
    }
    return tiles;
}

TEST(WaylandDamage, ABufferBringsUpItsOwnFrameAndEveryOneCommittedSince)
{
    ShownFrame records[2] = {};
    ASSERT_TRUE(StartShownFrame(records[0], 4, 1));
    ASSERT_TRUE(StartShownFrame(records[1], 4, 1));
    const unsigned char first[4] = {1, 0, 0, 0};
    const unsigned char second[4] = {0, 1, 0, 0};
    const unsigned char third[4] = {0, 0, 0, 1};
    const unsigned char none[4] = {0, 0, 0, 0};

    // Buffers of unknown content are brought up whole.
    EXPECT_EQ(Planned(records[0], none), "####");
    wayland::NoteCommitted(records, 2, 0, first);
    EXPECT_EQ(Planned(records[1], none), "####");
    wayland::NoteCommitted(records, 2, 1, second);
    // Buffer 0 holds the first frame; the compositor shows the second.
    EXPECT_EQ(Planned(records[0], third), "##.#");
    wayland::NoteCommitted(records, 2, 0, third);
    EXPECT_EQ(Planned(records[1], none), ".#.#");
    // A frame lit anywhere leaves the other buffer's picture unknown.
    wayland::NoteCommitted(records, 2, 1, nullptr);
    EXPECT_EQ(Planned(records[0], none), "####");
    StopShownFrame(records[0]);
    StopShownFrame(records[1]);
}

bool Covers(const PixelArea& outer, const PixelArea& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y &&
           outer.x + outer.width >= inner.x + inner.width &&
           outer.y + outer.height >= inner.y + inner.height;
}

// Merges the areas, given as the runs of a frame's bands come (top down, left to right), and
// checks that the result covers each; returns the total size of the result.
long MergedSize(std::vector<PixelArea> areas, int& count)
{
    const std::vector<PixelArea> given = areas;
    count = wayland::MergeDamage(areas.data(), static_cast<int>(areas.size()));
    long size = 0;
    for (int i = 0; i < count; ++i) {
        size += static_cast<long>(areas[static_cast<size_t>(i)].width) *
                areas[static_cast<size_t>(i)].height;
    }
    for (const PixelArea& area : given) {
        bool covered = false;
        for (int i = 0; i < count; ++i) {
            covered = covered || Covers(areas[static_cast<size_t>(i)], area);
        }
        EXPECT_TRUE(covered) << area.x << "," << area.y << " " << area.width << "x" << area.height;
    }
    return size;
}

TEST(WaylandDamage, MergesIntoAFewAreasThatWasteLittle)
{
    // Three bursts side by side over three bands of 64 rows: their runs come interleaved.
    std::vector<PixelArea> bursts;
    for (int band = 0; band < 3; ++band) {
        for (int x : {0, 640, 1280}) {
            bursts.push_back(PixelArea{x, 320 + band * 64, 128, 64});
        }
    }
    // Five points, four of them far apart: the two near ones are merged.
    const std::vector<PixelArea> points = {
        {0, 0, 1, 1}, {1900, 0, 1, 1}, {960, 540, 1, 1}, {0, 1070, 1, 1}, {964, 544, 1, 1}};
    const struct {
        const char* name;
        std::vector<PixelArea> areas;
        int count;
        long size;
    } cases[] = {
        {"three bursts", bursts, 4, 9 * 128 * 64}, // each burst one box, no two bursts in one
        {"five points", points, 4, 3 + 5 * 5},     // three points and the 5x5 box of the near two
        {"few areas as they are", {{0, 0, 10, 10}, {100, 0, 10, 10}}, 2, 200},
        {"none", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        EXPECT_EQ(MergedSize(c.areas, count), c.size);
        EXPECT_EQ(count, c.count);
    }
}

TEST(WaylandDamage, AFullRoomIsHalvedAndStillCovers)
{
    PixelArea areas[wayland::DamageRoom];
    int count = 0;
    for (int i = 0; i <= wayland::DamageRoom; ++i) {
        count = wayland::AddDamage(areas, count, PixelArea{i * 10, i % 3, 5, 1});
    }
    EXPECT_EQ(count, wayland::DamageRoom / 2 + 1);
    // Every area added lies in one of those kept.
    for (int i = 0; i <= wayland::DamageRoom; ++i) {
        bool covered = false;
        for (int k = 0; k < count; ++k) {
            covered = covered || Covers(areas[k], PixelArea{i * 10, i % 3, 5, 1});
        }
        EXPECT_TRUE(covered) << i;
    }
}

} // namespace
