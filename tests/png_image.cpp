// SPDX-License-Identifier: Zlib
#include "png_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#ifdef ZOREZ_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Writes RGB pictures as PNG files, reads PNG files back and describes how two pictures differ.
// EncodePng tries palette indices first and falls back to RGB, then wraps the rows in stored
// deflate blocks, a zlib frame and checksummed chunks. DecodePng goes the other way: it checks and
// gathers the chunks, inflates the image data, undoes the row filters and expands indices to RGB.
// ReadPng adds the file access. Refusals travel as a false result with the reason in `why`.
const Bytes Signature = "\x89PNG\r\n\x1a\n";

// Computes the CRC bit by bit, lowest bit first, starting from all ones and inverting at the end,
// as PNG chunks require.
uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Two running sums modulo 65521, which keeps both within 16 bits. The single byte 0x61 makes a and
// b 98, so the result is 0x00620062.
uint32_t Adler32(const Bytes& bytes)
{
    uint32_t a = 1, b = 0;
    for (const char c : bytes) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

Bytes BigEndian(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

uint32_t ReadBigEndian(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}

// The length counts the data alone, while the checksum covers the type as well.
Bytes Chunk(const std::string& type, const Bytes& data)
{
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// The pixels as rows of palette indices, two bits each for four colours
// or fewer (a Game Boy screen), four bits for sixteen or fewer (a
// Spectrum screen has at most fifteen); false for more colours.
bool Palette(const RgbImage& picture, Bytes* palette, Bytes* rows, unsigned* depth)
{
    palette->clear();
    std::vector<unsigned> indices;
    indices.reserve(size_t{picture.width} * picture.height);
    for (size_t p = 0; p < size_t{picture.width} * picture.height; ++p) {
        const Bytes colour(reinterpret_cast<const char*>(&picture.rgb[3 * p]), 3);
        unsigned index = 0;
        // A linear search through the colours seen so far; an unseen colour ends with index equal
        // to their number.
        while (index * 3 < palette->size() && palette->compare(index * 3, 3, colour) != 0)
            ++index;
        if (index * 3 == palette->size()) {
            // A seventeenth colour ends the attempt before rows and depth are written. The palette
            // then holds sixteen colours, which EncodePng leaves out of the file.
            if (index == 16)
                return false;
            *palette += colour;
        }
        indices.push_back(index);
    }
    *depth = palette->size() <= 3 * 4 ? 2 : 4;
    const unsigned perByte = 8 / *depth;
    // Rounded up so that a part-filled last byte is kept: 13 pixels at four bits take 7 bytes.
    const size_t stride = (picture.width + perByte - 1) / perByte;
    rows->clear();
    for (unsigned y = 0; y < picture.height; ++y) {
        Bytes row(stride, '\0');
        for (unsigned x = 0; x < picture.width; ++x) {
            // The leftmost pixel goes into the highest bits. At two bits, the pixel with x % 4 ==
            // 1 is shifted by 8 - 2 * 2 = 4.
            const unsigned shift = 8 - *depth * (x % perByte + 1);
            row[x / perByte] = static_cast<char>(row[x / perByte] | indices[size_t{y} * picture.width + x] << shift);
        }
        *rows += '\0';  // no filter
        *rows += row;
    }
    return true;
}

int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The image data inflated to `size` bytes.
bool Inflate(const Bytes& zlib, size_t size, Bytes* rows, std::string* why)
{
#ifdef ZOREZ_HAVE_ZLIB
    rows->assign(size, '\0');
    // Holds the room available going in and the bytes produced coming out, so a stream that ends
    // early shows as a different count.
    uLongf inflated = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(&(*rows)[0]), &inflated, reinterpret_cast<const Bytef*>(zlib.data()),
                   static_cast<uLong>(zlib.size())) != Z_OK ||
        inflated != size) {
        *why = "the image data does not inflate to its size";
        return false;
    }
    return true;
#else
    rows->clear();
    // Skips the two-byte zlib header.
    size_t at = 2;
    for (bool last = false; !last;) {
        // A stored block opens with five bytes: the flags, the length and its complement. Bits 1
        // and 2 of the flags give the block type, which is 0 for stored.
        if (zlib.size() < 2 || at + 5 > zlib.size() || (zlib[at] & 0x06) != 0) {
            *why = "compressed: only stored deflate blocks are read without zlib";
            return false;
        }
        last = zlib[at] & 1;
        // The length is little-endian, unlike the numbers in the PNG chunks around it.
        const size_t n = static_cast<unsigned char>(zlib[at + 1]) | static_cast<unsigned char>(zlib[at + 2]) << 8;
        if (at + 5 + n > zlib.size()) {
            *why = "truncated deflate block";
            return false;
        }
        *rows += zlib.substr(at + 5, n);
        at += 5 + n;
    }
    if (rows->size() != size) {
        *why = "wrong amount of pixel data";
        return false;
    }
    return true;
#endif
}

}  // namespace

Bytes EncodePng(const RgbImage& picture)
{
    Bytes palette, rows;
    // Palette changes this when it succeeds; otherwise 8 stands for the bits of an RGB sample.
    unsigned depth = 8;
    const bool indexed = Palette(picture, &palette, &rows, &depth);
    if (!indexed) {
        rows.clear();
        for (unsigned y = 0; y < picture.height; ++y) {
            rows += '\0';  // no filter
            rows.append(reinterpret_cast<const char*>(&picture.rgb[3 * y * picture.width]), 3 * picture.width);
        }
    }
    // The header of a zlib stream, whose two bytes read as a big-endian number must divide by 31:
    // 0x7801 is 31 * 991.
    Bytes zlib = "\x78\x01";
    // A stored block's length has 16 bits, so 65535 bytes is the most it holds. The test for the
    // last block comes after writing, so empty rows still get their one final block, and exactly
    // 65535 bytes get no empty block after them.
    for (size_t at = 0;; at += 65535) {
        const size_t n = std::min<size_t>(65535, rows.size() - at);
        const bool last = at + n >= rows.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(n & 0xFF);
        zlib += static_cast<char>(n >> 8);
        // Deflate wants the length repeated with its bits inverted.
        zlib += static_cast<char>(~n & 0xFF);
        zlib += static_cast<char>((~n >> 8) & 0xFF);
        zlib += rows.substr(at, n);
        if (last)
            break;
    }
    // This checksum is taken over the rows before the block framing, and is stored big-endian.
    zlib += BigEndian(Adler32(rows));
    // The colour type is 3 for palette indices and 2 for RGB; the three zeros are the compression
    // method, filter method and no interlacing.
    const Bytes header = BigEndian(picture.width) + BigEndian(picture.height) + static_cast<char>(depth) +
                         static_cast<char>(indexed ? 3 : 2) + Bytes(3, '\0');
    // The palette has to stand before the image data that refers to it.
    return Signature + Chunk("IHDR", header) + (indexed ? Chunk("PLTE", palette) : Bytes()) + Chunk("IDAT", zlib) +
           Chunk("IEND", "");
}

bool DecodePng(const Bytes& png, RgbImage* picture, std::string* why)
{
    if (png.compare(0, Signature.size(), Signature) != 0) {
        *why = "not a PNG file";
        return false;
    }
    Bytes header, palette, zlib;
    for (size_t at = Signature.size();;) {
        if (at + 12 > png.size()) {
            *why = "truncated";
            return false;
        }
        const uint32_t length = ReadBigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) {
            *why = "truncated " + type;
            return false;
        }
        const Bytes data = png.substr(at + 8, length);
        // The stored checksum follows the data and is compared before the data is used, even for
        // chunk types that are then skipped.
        if (Crc32(type + data) != ReadBigEndian(png, at + 8 + length)) {
            *why = "bad checksum in " + type;
            return false;
        }
        at += 12 + length;
        if (type == "IHDR")
            header = data;
        else if (type == "PLTE")
            palette = data;
        else if (type == "IDAT")
            zlib += data;
        else if (type == "IEND")
            break;
    }
    if (header.size() != 13) {
        *why = "no header";
        return false;
    }
    const unsigned depth = static_cast<unsigned char>(header[8]), colour = static_cast<unsigned char>(header[9]);
    const bool indexed = colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8);
    if (!(indexed || ((colour == 2 || colour == 6) && depth == 8)) || header.substr(10) != Bytes(3, '\0')) {
        *why = "neither 8-bit RGB or RGBA nor palette indices, without interlace";
        return false;
    }
    // From here on the caller's picture is modified, so a later refusal can leave it with the new
    // size and some of its rows.
    picture->width = ReadBigEndian(header, 0);
    picture->height = ReadBigEndian(header, 4);
    const unsigned bits = indexed ? depth : colour == 2 ? 24 : 32;
    // Filters work on bytes, so pixels smaller than a byte use a distance of 1. Rows end on whole
    // bytes: 13 pixels of four bits are 52 bits, or 7 bytes.
    const size_t pixelBytes = (bits + 7) / 8, stride = (size_t{picture->width} * bits + 7) / 8;
    Bytes rows;
    if (!Inflate(zlib, (stride + 1) * picture->height, &rows, why))
        return false;
    picture->rgb.clear();
    std::vector<unsigned char> previous(stride, 0), row(stride);
    for (unsigned y = 0; y < picture->height; ++y) {
        const char* line = &rows[y * (stride + 1)];
        const int filter = line[0];
        for (size_t x = 0; x < stride; ++x) {
            const int a = x >= pixelBytes ? row[x - pixelBytes] : 0, b = previous[x],
                      c = x >= pixelBytes ? previous[x - pixelBytes] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: *why = "an unknown row filter"; return false;
            }
            // line holds plain char, so the byte is made unsigned before adding; the outer cast
            // wraps the sum modulo 256.
            row[x] = static_cast<unsigned char>(static_cast<unsigned char>(line[1 + x]) + predicted);
        }
        for (unsigned x = 0; x < picture->width; ++x) {
            if (!indexed) {
                // Copies three bytes whatever the pixel size, which leaves out alpha.
                picture->rgb.insert(picture->rgb.end(), &row[x * pixelBytes], &row[x * pixelBytes] + 3);
                continue;
            }
            const unsigned perByte = 8 / depth;
            // Undoes the packing with the leftmost pixel in the highest bits: at four bits, x = 1
            // gives shift 0 and mask 15, the low half of the byte.
            const unsigned index = row[x / perByte] >> (8 - depth * (x % perByte + 1)) & ((1u << depth) - 1);
            // Palettes may hold fewer colours than the depth can index, so the whole three-byte
            // entry has to lie inside.
            if (3 * index + 3 > palette.size()) {
                *why = "a colour past the palette";
                return false;
            }
            picture->rgb.insert(picture->rgb.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
        }
        previous = row;
    }
    return true;
}

bool ReadPng(const std::string& path, RgbImage* picture, std::string* why)
{
    if (!FileExists(path)) {
        *why = path + ": no such file";
        return false;
    }
    if (DecodePng(ReadFile(path), picture, why))
        return true;
    *why = path + ": " + *why;
    return false;
}

std::string PixelDifference(const RgbImage& seen, const RgbImage& expected)
{
    std::ostringstream s;
    if (seen.width != expected.width || seen.height != expected.height) {
        s << seen.width << "x" << seen.height << " pixels instead of " << expected.width << "x" << expected.height;
        return s.str();
    }
    size_t differing = 0, first = 0;
    // The counter is reached only for a differing pixel, so first is set once, at the earliest in
    // row order.
    for (size_t i = 0; i < size_t{seen.width} * seen.height; ++i)
        if (!std::equal(&seen.rgb[3 * i], &seen.rgb[3 * i] + 3, &expected.rgb[3 * i]) && differing++ == 0)
            first = i;
    if (differing == 0)
        return "";
    s << differing << " pixels differ, the first at x " << first % seen.width << ", y " << first / seen.width;
    return s.str();
}
