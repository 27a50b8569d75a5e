#include "wayland/Damage.h"

#include <gtest/gtest.h>
#include <string>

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

} // namespace
