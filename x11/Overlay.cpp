/*
 * Draws one line of text straight into a converted X image, as white 5 x 7 glyphs on a black box.
 * DrawOverlay sizes the box from the text, looks up each letter's bitmap and turns every set bit
 * into a square of scale x scale pixels. Box and squares alike go through FillBox, which does the
 * clipping, so coordinates may be worked out as if the image were large enough.
 */
#include "x11/Overlay.h"

#include <cstring>

namespace {

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
// The extra column is the blank gap between neighbouring letters.
constexpr int CellWidth = GlyphWidth + 1;
constexpr int Padding = 2;

struct Glyph {
    char letter;
    // For example 0x11 is 10001 in binary, which lights the two outer columns.
    unsigned char rows[GlyphHeight]; // top row first, bit 4 the leftmost column
};

const Glyph Glyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {':', {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00}},
    {'a', {0x00, 0x00, 0x0e, 0x01, 0x0f, 0x11, 0x0f}},
    {'c', {0x00, 0x00, 0x0e, 0x10, 0x10, 0x11, 0x0e}},
    {'e', {0x00, 0x00, 0x0e, 0x11, 0x1f, 0x10, 0x0e}},
    {'f', {0x06, 0x09, 0x08, 0x1c, 0x08, 0x08, 0x08}},
    {'i', {0x04, 0x00, 0x0c, 0x04, 0x04, 0x04, 0x0e}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'m', {0x00, 0x00, 0x1a, 0x15, 0x15, 0x11, 0x11}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0e, 0x10, 0x0e, 0x01, 0x1e}},
    {'t', {0x08, 0x08, 0x1c, 0x08, 0x08, 0x09, 0x06}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e}},
    {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
};

// Returns null for a letter the table lacks, a space among them.
const Glyph* FindGlyph(char letter)
{
    for (const Glyph& glyph : Glyphs) {
        if (glyph.letter == letter) {
            return &glyph;
        }
    }
    return nullptr;
}

// Fills the rectangle [x0, x1) x [y0, y1), clipped to the image, with one pixel value.
void FillBox(int x0, int y0, int x1, int y1, uint32_t value, const PixelLayout& layout,
             unsigned char* out, int outStride, int width, int height)
{
    // A box wholly outside the image ends up with its start at or past its end, so the loops below
    // do not run.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > width ? width : x1;
    y1 = y1 > height ? height : y1;
    const int bytes = layout.bitsPerPixel / 8;
    for (int y = y0; y < y1; ++y) {
        unsigned char* row = out + static_cast<long>(y) * outStride;
        for (int x = x0; x < x1; ++x) {
            StorePixel(layout, value, row + x * bytes);
        }
    }
}

} // namespace

ImageArea DrawOverlay(const char* text, int scale, const PixelLayout& layout, unsigned char* out,
                      int outStride, int width, int height)
{
    const int length = static_cast<int>(std::strlen(text));
    // The last letter needs no gap after it, hence the -1. Eight letters at scale 2 give (48 - 1 +
    // 4) * 2 = 102 pixels, and the height is (7 + 4) * 2 = 22.
    const int boxWidth = (length * CellWidth - 1 + 2 * Padding) * scale;
    const int boxHeight = (GlyphHeight + 2 * Padding) * scale;
    const int left = 0;
    // Negative when the image is lower than the box; the box then loses its upper rows and keeps
    // its lower ones.
    const int top = height - boxHeight;
    FillBox(left, top, left + boxWidth, top + boxHeight, PackColour(layout, 0, 0, 0), layout, out,
            outStride, width, height);
    const uint32_t white = PackColour(layout, 255, 255, 255);
    for (int i = 0; i < length; ++i) {
        const Glyph* glyph = FindGlyph(text[i]);
        if (glyph == nullptr) {
            // The cell stays black and keeps its width, since positions are worked out from i.
            continue;
        }
        const int glyphLeft = left + (Padding + i * CellWidth) * scale;
        const int glyphTop = top + Padding * scale;
        for (int row = 0; row < GlyphHeight; ++row) {
            for (int column = 0; column < GlyphWidth; ++column) {
                // Column 0 tests bit 4 and column 4 tests bit 0.
                if ((glyph->rows[row] >> (GlyphWidth - 1 - column)) & 1) {
                    const int x = glyphLeft + column * scale;
                    const int y = glyphTop + row * scale;
                    FillBox(x, y, x + scale, y + scale, white, layout, out, outStride, width,
                            height);
                }
            }
        }
    }
    // The box is cut here as FillBox cuts it: with height 15 and a box of 22, top is -7 and the
    // area covers rows 0 to 14.
    const int clippedTop = top < 0 ? 0 : top;
    const int clippedWidth = boxWidth < width ? boxWidth : width;
    return ImageArea{left, clippedTop, clippedWidth, height - clippedTop};
}
