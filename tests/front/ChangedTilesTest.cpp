/*
 * Checks how two maps of lit tiles, one for the frame now and one for the frame before, become
 * rectangles of tiles and then of pixels. The cases draw their maps as text, TileMap turns these
 * into bytes, and ExpectPlan runs a planner on them and compares the result field by field. It
 * serves both the planner that merges rows into bands and the one that cuts rows into runs, which
 * differ in the room they may fill. The last tests turn bands into pixel areas, first for fixed
 * cases and then by counting how often the pixels of whole pictures are covered.
 */
#include "front/ChangedTiles.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A map drawn as text, one string per tile row: '#' lit, '.' dark.
std::vector<unsigned char> TileMap(const std::vector<const char*>& rows)
{
    // Rows follow one another without padding, so the tile at a row and column lies at row *
    // columns + column. This holds only if the strings of a map are equally long.
    std::vector<unsigned char> map;
    for (const char* row : rows) {
        for (const char* tile = row; *tile != 0; ++tile) {
            map.push_back(*tile == '#' ? 1 : 0);
        }
    }
    return map;
}

// A null side of a case stands for a null map: lit everywhere.
struct BandCase {
    const char* name;
    std::vector<const char*> now;
    std::vector<const char*> before;
    // The flags replace the pointer handed to the planner, not the text: the rows of now are still
    // needed, because the map's size is taken from them.
    bool nowNull;
    bool beforeNull;
    std::vector<TileBand> bands;
};

// Plans the case's maps with plan, into room for the most bands it may write (most(columns,
// rows)) and one more slot, so that a write past the most shows, and compares the bands.
template <class Plan, class Most> void ExpectPlan(const BandCase& c, Plan plan, Most most)
{
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> now = TileMap(c.now);
    const std::vector<unsigned char> before = TileMap(c.before);
    const int rows = static_cast<int>(c.now.size());
    // The text of now sets the shape for both maps, so it needs at least one row and before must
    // be just as large. Two rows of "...." give 8 tiles / 2 rows = 4 columns.
    const int columns = static_cast<int>(now.size()) / rows;
    const size_t room = static_cast<size_t>(most(columns, rows));
    std::vector<TileBand> bands(room + 1, TileBand{-1, -1, -1, -1});
    const int count = plan(c.nowNull ? nullptr : now.data(), c.beforeNull ? nullptr : before.data(),
                           columns, rows, bands.data());
    // A wrong count ends the case here, since the loop below would otherwise read past the
    // expected bands.
    ASSERT_EQ(count, static_cast<int>(c.bands.size()));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].firstRow, c.bands[i].firstRow);
        EXPECT_EQ(bands[i].rowCount, c.bands[i].rowCount);
        EXPECT_EQ(bands[i].firstColumn, c.bands[i].firstColumn);
        EXPECT_EQ(bands[i].columnCount, c.bands[i].columnCount);
    }
    // The spare slot still holds its -1 unless the planner wrote beyond the most bands it may
    // produce.
    EXPECT_EQ(bands[room].firstRow, -1);
}

// A row's span runs from its first to its last tile lit in either map, and adjacent rows join when
// both the first column and the width agree. Bands read first row, row count, first column, column
// count. In the merging case row 0 is lit at tiles 1 and 2, while rows 1 and 2 have one of these
// lit now and the other before; all three span tiles 1 to 2 and give {0, 3, 1, 2}.
TEST(PlanChangedBands, CoversEveryTileLitInEitherFrameAndMergesEqualNeighbours)
{
    const BandCase cases[] = {
        {"nothing lit", {"....", "...."}, {"....", "...."}, false, false, {}},
        {"lit now only", {".#..", "...."}, {"....", "...."}, false, false, {{0, 1, 1, 1}}},
        {"lit before only: the light that went out",
         {"....", "...."},
         {"....", "..#."},
         false,
         false,
         {{1, 1, 2, 1}}},
        {"the span joins both frames' tiles",
         {"#...", "...."},
         {"...#", "...."},
         false,
         false,
         {{0, 1, 0, 4}}},
        {"a dark gap inside a span is sent",
         {"#..#", "...."},
         {"....", "...."},
         false,
         false,
         {{0, 1, 0, 4}}},
        {"equal spans of neighbouring rows merge",
         {".##.", ".#..", "..#.", "...."},
         {"....", "..#.", ".#..", "...."},
         false,
         false,
         {{0, 3, 1, 2}}},
        {"different spans stay apart",
         {".##.", "..##", "...."},
         {"....", "....", "...."},
         false,
         false,
         {{0, 1, 1, 2}, {1, 1, 2, 2}}},
        {"spans from the same tile but of other widths stay apart",
         {"#...", "##.."},
         {"....", "...."},
         false,
         false,
         {{0, 1, 0, 1}, {1, 1, 0, 2}}},
        {"equal spans with a dark row between stay apart",
         {"##..", "....", "##.."},
         {"....", "....", "...."},
         false,
         false,
         {{0, 1, 0, 2}, {2, 1, 0, 2}}},
        {"the edges",
         {"#..#", "....", "#..."},
         {"....", "....", "...#"},
         false,
         false,
         {{0, 1, 0, 4}, {2, 1, 0, 4}}},
        {"a full map is one band",
         {"####", "####"},
         {"....", "...."},
         false,
         false,
         {{0, 2, 0, 4}}},
        {"no map now: lit everywhere",
         {"....", "...."},
         {"....", "...."},
         true,
         false,
         {{0, 2, 0, 4}}},
        {"a screen not known: lit everywhere",
         {"....", "...."},
         {"....", "...."},
         false,
         true,
         {{0, 2, 0, 4}}},
        {"one tile", {"."}, {"#"}, false, false, {{0, 1, 0, 1}}},
    };
    for (const BandCase& c : cases) {
        // A row adds one band at most, as gaps do not split it, so the row count is enough room.
        ExpectPlan(c, PlanChangedBands, [](int, int rows) { return rows; });
    }
}

// Unlike a band, a run holds no tile that is dark in both maps, so "#..#" gives two runs of one
// tile where the band planner gives one span of four. Runs come row by row and from left to right.
// Five columns hold at most three runs, because two runs need a dark tile between them.
TEST(PlanChangedRuns, CutsEachRowAtItsDarkTiles)
{
    const BandCase cases[] = {
        {"nothing lit", {"....", "...."}, {"....", "...."}, false, false, {}},
        {"a dark gap cuts the row",
         {"#..#", "...."},
         {"....", "...."},
         false,
         false,
         {{0, 1, 0, 1}, {0, 1, 3, 1}}},
        {"lit now and lit before join",
         {"#...", "...."},
         {".#..", "...#"},
         false,
         false,
         {{0, 1, 0, 2}, {1, 1, 3, 1}}},
        {"rows are never merged",
         {".##.", ".##."},
         {"....", "...."},
         false,
         false,
         {{0, 1, 1, 2}, {1, 1, 1, 2}}},
        {"the most runs a row can have",
         {"#.#.#", "....."},
         {".....", "....."},
         false,
         false,
         {{0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 4, 1}}},
        {"no map now: whole rows",
         {"...", "..."},
         {"...", "..."},
         true,
         false,
         {{0, 1, 0, 3}, {1, 1, 0, 3}}},
        {"a screen not known: whole rows",
         {"...", "..."},
         {"...", "..."},
         false,
         true,
         {{0, 1, 0, 3}, {1, 1, 0, 3}}},
    };
    for (const BandCase& c : cases) {
        ExpectPlan(c, PlanChangedRuns, MostChangedRuns);
    }
}

// The return value is the width of the span and the reference receives its first column. Row 0 is
// lit at tile 2 now and at tile 1 before, so it starts at 1 and is 2 wide; row 2 is lit at both
// ends and is 4 wide.
TEST(ChangedSpan, GivesEachRowsSpanAndZeroForARowThatStays)
{
    const std::vector<unsigned char> now = TileMap({"..#.", "....", "#...", "...."});
    const std::vector<unsigned char> before = TileMap({".#..", "....", "...#", "...."});
    const int expectedFirst[] = {1, 0, 0, 0};
    const int expectedCount[] = {2, 0, 4, 0};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // Starting from -1 shows that a row without lit tiles still sets the column to 0 rather
        // than leaving it alone.
        int first = -1;
        EXPECT_EQ(ChangedSpan(now.data(), before.data(), 4, row, first), expectedCount[row]);
        EXPECT_EQ(first, expectedFirst[row]);
    }
}

// Tiles are 64 pixels wide and 16 high here, and the area ends where the picture does. 1080 rows
// are 67 whole tile rows and 8 rows over, so tile row 67 starts at 1072 and keeps 8; 1366 columns
// are 21 whole tiles and 22 columns over. Tile row 68 would start at 1088, so its y is held at
// 1080 and both its sides become 0.
TEST(BandPixels, CutsTheEdgeTilesShortAndNeverReachesPastThePicture)
{
    struct Case {
        const char* name;
        TileBand band;
        int width;
        int height;
        PixelArea area;
    };
    const Case cases[] = {
        {"inner tiles are whole", {1, 2, 1, 3}, 640, 480, {64, 16, 192, 32}},
        {"1080 rows: the last tile row holds 8", {67, 1, 0, 30}, 1920, 1080, {0, 1072, 1920, 8}},
        {"1080 rows: a band down to the bottom", {60, 8, 2, 1}, 1920, 1080, {128, 960, 64, 120}},
        {"1366 columns: the last tile holds 22", {0, 1, 21, 1}, 1366, 768, {1344, 0, 22, 16}},
        {"the whole of a picture that does not tile",
         {0, 68, 0, 22},
         1366,
         1080,
         {0, 0, 1366, 1080}},
        {"a one-pixel picture", {0, 1, 0, 1}, 1, 1, {0, 0, 1, 1}},
        {"the largest picture", {0, 2048, 0, 512}, 32767, 32767, {0, 0, 32767, 32767}},
        {"a band below the picture is empty", {68, 1, 0, 1}, 1920, 1080, {0, 1080, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelArea area = BandPixels(c.band, 64, 16, c.width, c.height);
        EXPECT_EQ(area.x, c.area.x);
        EXPECT_EQ(area.y, c.area.y);
        EXPECT_EQ(area.width, c.area.width);
        EXPECT_EQ(area.height, c.area.height);
    }
}

// The bands' pixels of pictures that do not tile evenly, with a map lit in scattered tiles:
// every pixel of a tile lit in either map lies in exactly one band, and no band leaves the
// picture.
TEST(BandPixels, TheBandsCoverEachChangedPixelOnceInsideThePicture)
{
    // The sizes include one that is exactly one tile, two that are smaller than a tile, and others
    // whose last row or column is cut short.
    const int sizes[][2] = {{1920, 1080}, {1366, 768}, {100, 17}, {64, 16}, {63, 15}, {1, 1}};
    for (const auto& size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        // Rounding up counts a partly filled tile at the edge: a width of 100 gives (100 + 63) /
        // 64 = 2 columns.
        const int columns = (width + 63) / 64;
        const int rows = (height + 15) / 16;
        std::vector<unsigned char> now(static_cast<size_t>(columns * rows));
        std::vector<unsigned char> before(now.size());
        for (size_t i = 0; i < now.size(); ++i) {
            // The last tile is lit whatever the size, so the corner where both sides may be cut
            // short is covered too. For 100x17 this lights tile 3 now and tile 1 before; both rows
            // span column 1, merge into one band and give the area {64, 0, 36, 17}.
            now[i] = i % 7 == 3 || i + 1 == now.size();
            before[i] = i % 5 == 1;
        }
        std::vector<TileBand> bands(static_cast<size_t>(rows));
        const int count = PlanChangedBands(now.data(), before.data(), columns, rows, bands.data());
        std::vector<int> covered(static_cast<size_t>(width) * height);
        for (int i = 0; i < count; ++i) {
            const PixelArea area = BandPixels(bands[i], 64, 16, width, height);
            // These bounds must hold before the loops below, which use the area to index covered.
            ASSERT_GE(area.x, 0);
            ASSERT_GE(area.y, 0);
            ASSERT_LE(area.x + area.width, width);
            ASSERT_LE(area.y + area.height, height);
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    ++covered[static_cast<size_t>(y) * width + x];
                }
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t tile = static_cast<size_t>(y / 16) * columns + x / 64;
                const int times = covered[static_cast<size_t>(y) * width + x];
                // Overlapping bands are wrong anywhere, but a dark tile may be covered once when
                // it lies between lit ones in a span. That is why exactly once is asked just of
                // the lit tiles.
                ASSERT_LE(times, 1) << x << "," << y;
                if (now[tile] != 0 || before[tile] != 0) {
                    ASSERT_EQ(times, 1) << x << "," << y;
                }
            }
        }
    }
}

} // namespace
