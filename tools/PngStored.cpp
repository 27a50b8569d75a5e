// PNG without a library, for builds that have no libpng (the Windows cross build): the image
// data goes into deflate "stored" blocks, uncompressed, which every PNG reader accepts. The
// files are as large as the raw pixels; a frame of the display is mostly black, so a
// compressing build writes far smaller ones.

#include <cstdint>

#include "image/DibImage.h"
#include "tools/PictureFiles.h"

namespace {

// Largest payload of one stored deflate block.
constexpr size_t StoredBlockSize = 65535;

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size)
{
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[n] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void PutBigEndian(unsigned char* out, uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

bool WriteChunk(FILE* stream, const char* type, const unsigned char* data, size_t size)
{
    unsigned char head[8];
    PutBigEndian(head, static_cast<uint32_t>(size));
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = static_cast<unsigned char>(type[i]);
    }
    unsigned char tail[4];
    PutBigEndian(tail, Crc32(Crc32(0, head + 4, 4), data, size));
    return std::fwrite(head, 1, 8, stream) == 8 &&
           (size == 0 || std::fwrite(data, 1, size, stream) == size) &&
           std::fwrite(tail, 1, 4, stream) == 4;
}

// Collects the filtered scanlines and writes them as one IDAT chunk per stored block, so no
// chunk length has to be known in advance and no size limit of a single chunk is reached.
struct StoredStream {
    FILE* stream = nullptr;
    std::vector<unsigned char> chunk; // zlib header (first chunk only), block header, payload
    size_t remaining = 0;             // payload bytes still to come, over the whole image
    size_t blockLeft = 0;             // payload bytes still to come in the current block
    uint32_t adlerA = 1;
    uint32_t adlerB = 0;
    bool first = true;
    bool good = true;
};

void StartBlock(StoredStream& out)
{
    out.chunk.clear();
    if (out.first) {
        out.chunk.push_back(0x78); // deflate, 32 KiB window
        out.chunk.push_back(0x01); // no preset dictionary; the header's sum divides by 31
        out.first = false;
    }
    const size_t size = out.remaining < StoredBlockSize ? out.remaining : StoredBlockSize;
    out.chunk.push_back(size == out.remaining ? 1 : 0); // final block, type "stored"
    out.chunk.push_back(static_cast<unsigned char>(size));
    out.chunk.push_back(static_cast<unsigned char>(size >> 8));
    out.chunk.push_back(static_cast<unsigned char>(~size));
    out.chunk.push_back(static_cast<unsigned char>(~size >> 8));
    out.blockLeft = size;
}

void PutByte(StoredStream& out, unsigned char byte)
{
    out.chunk.push_back(byte);
    out.adlerA = (out.adlerA + byte) % 65521;
    out.adlerB = (out.adlerB + out.adlerA) % 65521;
    --out.remaining;
    if (--out.blockLeft != 0) {
        return;
    }
    if (out.remaining == 0) {
        unsigned char adler[4];
        PutBigEndian(adler, (out.adlerB << 16) | out.adlerA);
        out.chunk.insert(out.chunk.end(), adler, adler + 4);
    }
    out.good = out.good && WriteChunk(out.stream, "IDAT", out.chunk.data(), out.chunk.size());
    if (out.remaining != 0) {
        StartBlock(out);
    }
}

} // namespace

bool WritePng(FILE* stream, const DibImage& image)
{
    const int width = image.Width();
    const int height = image.Height();
    static const unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13];
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // colour type: RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, every line filter 0 (none) here
    header[12] = 0; // not interlaced
    if (std::fwrite(PngSignature, 1, 8, stream) != 8 || !WriteChunk(stream, "IHDR", header, 13)) {
        return false;
    }

    StoredStream out;
    out.stream = stream;
    out.remaining = static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3);
    out.chunk.reserve(StoredBlockSize + 11);
    StartBlock(out);
    for (int y = 0; y < height && out.good; ++y) {
        PutByte(out, 0);
        const unsigned char* bgr = image.RowPointer(y);
        for (int x = 0; x < width; ++x, bgr += 3) {
            PutByte(out, bgr[2]);
            PutByte(out, bgr[1]);
            PutByte(out, bgr[0]);
        }
    }
    return out.good && WriteChunk(stream, "IEND", nullptr, 0);
}
