#include "front/ShownFrame.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 4;
constexpr int Rows = 3;
constexpr int TileSide = 10;

// A map drawn as text, the tile rows one after another: '#' lit, '.' dark.
std::vector<unsigned char> TileMap(const char* tiles)
{
    std::vector<unsigned char> map;
    for (const char* tile = tiles; *tile != 0; ++tile) {
        map.push_back(*tile == '#' ? 1 : 0);
    }
    return map;
}

// The screen as the plans see it, drawn the same way: an unknown screen is lit everywhere.
std::string Screen(const ShownFrame& shown)
{
    std::string text;
    for (int i = 0; i < Columns * Rows; ++i) {
        text += TileLit(ShownTiles(shown), static_cast<size_t>(i)) ? '#' : '.';
    }
    return text;
}

struct Record {
    Record() { EXPECT_TRUE(StartShownFrame(shown, Columns, Rows)); }
    ~Record() { StopShownFrame(shown); }
    ShownFrame shown = {nullptr, 0, 0, false, nullptr};
};

TEST(ShownFrame, FollowsWhatTheScreenWasGiven)
{
    enum Action { Note, NoteNull, NoteBlack, Lose, Forget };
    struct Step {
        const char* name;
        Action action;
        const char* map; // for Note
        PixelArea area;  // for Forget
        const char* screen;
    };
    const Step steps[] = {
        {"a new record knows nothing", Lose, "", {}, "############"},
        {"an area forgotten on an unknown screen changes nothing",
         Forget,
         "",
         {0, 0, 5, 5},
         "############"},
        {"a frame shown", Note, "#...........", {}, "#..........."},
        {"the next frame replaces it whole", Note, "....##....#.", {}, "....##....#."},
        {"an overlay drawn at the bottom left", Forget, "", {0, 25, 12, 5}, "....##..###."},
        {"a frame shown after it forgets the overlay", Note, "...#........", {}, "...#........"},
        {"the picture lost", Lose, "", {}, "############"},
        {"a black screen", NoteBlack, "", {}, "............"},
        {"a frame without a map", NoteNull, "", {}, "############"},
    };
    Record r;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::vector<unsigned char> map = TileMap(step.map);
        switch (step.action) {
        case Note:
            NoteShownFrame(r.shown, map.data());
            break;
        case NoteNull:
            NoteShownFrame(r.shown, nullptr);
            break;
        case NoteBlack:
            NoteBlackScreen(r.shown);
            break;
        case Lose:
            LoseShownFrame(r.shown);
            break;
        case Forget:
            ForgetShownArea(r.shown, step.area, TileSide, TileSide);
            break;
        }
        EXPECT_EQ(Screen(r.shown), step.screen);
    }
}

TEST(ForgetShownArea, LightsTheTilesUnderTheAreaAndNoOthers)
{
    struct Case {
        const char* name;
        PixelArea area;
        const char* screen;
    };
    const Case cases[] = {
        {"one pixel", {13, 4, 1, 1}, ".#.........."},
        {"a whole tile ends at its edge", {10, 10, 10, 10}, ".....#......"},
        {"one pixel past the edge takes the next tile", {10, 10, 11, 11}, ".....##..##."},
        {"left of and above the picture: clipped", {-30, -30, 35, 35}, "#..........."},
        {"past the grid's right and bottom: clipped", {35, 25, 100, 100}, "...........#"},
        {"wholly outside", {-20, 0, 10, 10}, "............"},
        {"empty", {15, 15, 0, 10}, "............"},
        {"sides that overflow an int", {INT_MAX - 5, 0, INT_MAX, 1}, "............"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        NoteBlackScreen(r.shown);
        ForgetShownArea(r.shown, c.area, TileSide, TileSide);
        EXPECT_EQ(Screen(r.shown), c.screen);
    }
}

// The plans read the screen as the record knows it: the light that went out is brought back,
// and a screen not known is brought up whole.
TEST(PlanShown, PlansFromTheScreenAsKnown)
{
    Record r;
    const std::vector<unsigned char> dark = TileMap("............");
    ASSERT_EQ(PlanShownRuns(r.shown, dark.data()), Rows);
    for (int row = 0; row < Rows; ++row) {
        EXPECT_EQ(r.shown.bands[row].firstColumn, 0);
        EXPECT_EQ(r.shown.bands[row].columnCount, Columns);
    }
    ASSERT_EQ(PlanShownBands(r.shown, dark.data()), 1);
    EXPECT_EQ(r.shown.bands[0].rowCount, Rows);

    const std::vector<unsigned char> before = TileMap("#.#.........");
    NoteShownFrame(r.shown, before.data());
    const std::vector<unsigned char> now = TileMap("........#...");
    ASSERT_EQ(PlanShownRuns(r.shown, now.data()), 3);
    EXPECT_EQ(r.shown.bands[1].firstColumn, 2);
    EXPECT_EQ(r.shown.bands[2].firstRow, 2);
    ASSERT_EQ(PlanShownBands(r.shown, now.data()), 2);
    EXPECT_EQ(r.shown.bands[0].columnCount, 3);
}

TEST(ShownFrame, FitsTheGridItWasMadeFor)
{
    Record r;
    EXPECT_TRUE(ShownFrameFits(r.shown, Columns, Rows));
    EXPECT_FALSE(ShownFrameFits(r.shown, Rows, Columns));
    EXPECT_FALSE(StartShownFrame(r.shown, -1, Rows));
    EXPECT_FALSE(ShownFrameFits(r.shown, Columns, Rows));
    EXPECT_TRUE(StartShownFrame(r.shown, 0, 0));
    EXPECT_TRUE(ShownFrameFits(r.shown, 0, 0));
    NoteBlackScreen(r.shown);
    EXPECT_EQ(PlanShownRuns(r.shown, nullptr), 0);
    StopShownFrame(r.shown);
    EXPECT_FALSE(ShownFrameFits(r.shown, 0, 0));
}

} // namespace
