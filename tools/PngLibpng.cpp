// PNG through libpng, compressed: the build uses this file wherever libpng is found.

#include <png.h>

#include "image/DibImage.h"
#include "tools/PictureFiles.h"

namespace {

// libpng reports errors by jumping back to the setjmp below; nothing on this side of the jump
// owns memory that the jump could leak.
bool WriteRows(png_structp png, png_infop info, FILE* stream, const DibImage& image)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, stream);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
                 static_cast<png_uint_32>(image.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The frame buffer stores blue, green, red: libpng swaps to red, green, blue as it writes.
    png_set_bgr(png);
    for (int y = 0; y < image.Height(); ++y) {
        png_write_row(png, image.RowPointer(y));
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePng(FILE* stream, const DibImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool written = WriteRows(png, info, stream, image);
    png_destroy_write_struct(&png, &info);
    return written;
}
