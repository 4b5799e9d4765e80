// SPDX-License-Identifier: Zlib
#include "png.h"

#include <zlib.h>

#include <cstdlib>

#include "support.h"

namespace {

// Turns a PNG file into plain RGB bytes. ReadPng walks the chunks, takes the size and channel
// count from the header, joins the image data, inflates it in one go and then undoes the row
// filters from top to bottom, since a row may be predicted from the one above. A failure comes
// back as an otherwise empty Picture whose error names the path.
unsigned Big32(const Bytes& b, size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 3]));
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a 10, b 20, c 12 the
// estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

Picture Fail(const std::string& path, const std::string& why)
{
    Picture p;
    p.error = path + ": " + why;
    return p;
}

}  // namespace

Picture ReadPng(const std::string& path)
{
    if (!FileExists(path))
        return Fail(path, "no such file");
    const Bytes file = ReadFile(path);
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return Fail(path, "not a PNG file");
    Picture picture;
    unsigned channels = 0;
    Bytes compressed;
    // Twelve bytes frame a chunk's data: four of length, four of type, four of checksum.
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = Big32(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size())
            return Fail(path, "a chunk runs past the end");
        const Bytes data = file.substr(at + 8, length);
        if (type == "IHDR") {
            if (length != 13)
                return Fail(path, "a bad header");
            picture.width = Big32(data, 0);
            picture.height = Big32(data, 4);
            const int depth = data[8], colour = data[9], interlace = data[12];
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
                return Fail(path, "not 8-bit RGB or RGBA without interlacing");
            channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            // The compressed stream may be split between chunks at arbitrary places, so the pieces
            // are joined before inflating.
            compressed += data;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (channels == 0)
        return Fail(path, "no header");
    const size_t stride = size_t(picture.width) * channels;
    // One filter byte precedes the pixels of a row, hence stride + 1.
    std::vector<unsigned char> raw((stride + 1) * picture.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        rawSize != raw.size())
        return Fail(path, "the image data does not inflate to its size");
    // A row of zeros stands in above the first row, as the filters require.
    std::vector<unsigned char> previous(stride, 0), row(stride);
    for (unsigned y = 0; y < picture.height; ++y) {
        const unsigned char* line = &raw[y * (stride + 1)];
        const int filter = line[0];
        for (size_t x = 0; x < stride; ++x) {
            // a is the same channel one pixel to the left, already restored; it counts as 0 at the
            // left edge.
            const int a = x >= channels ? row[x - channels] : 0, b = previous[x],
                      c = x >= channels ? previous[x - channels] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: return Fail(path, "an unknown row filter");
            }
            // The cast keeps the sum modulo 256: 200 + 100 gives 44.
            row[x] = static_cast<unsigned char>(line[1 + x] + predicted);
        }
        // Stopping at three channels drops the alpha of RGBA.
        for (unsigned x = 0; x < picture.width; ++x)
            for (unsigned k = 0; k < 3; ++k)
                picture.rgb.push_back(row[x * channels + k]);
        previous = row;
    }
    return picture;
}
