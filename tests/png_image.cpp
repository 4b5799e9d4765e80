// SPDX-License-Identifier: Zlib
#include "png_image.h"

#include <cstdint>

namespace {

const Bytes Signature = "\x89PNG\r\n\x1a\n";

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

Bytes Chunk(const std::string& type, const Bytes& data)
{
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

}  // namespace

// The pixels as rows of palette indices, four bits each, when the
// picture has sixteen colours or fewer (a Spectrum screen has at most
// fifteen); empty otherwise.
static bool Palette(const RgbImage& picture, Bytes* palette, Bytes* rows)
{
    palette->clear();
    rows->clear();
    const unsigned stride = (picture.width + 1) / 2;
    for (unsigned y = 0; y < picture.height; ++y) {
        Bytes row(stride, '\0');
        for (unsigned x = 0; x < picture.width; ++x) {
            const Bytes colour(reinterpret_cast<const char*>(&picture.rgb[3 * (y * picture.width + x)]), 3);
            size_t index = 0;
            while (index * 3 < palette->size() && palette->compare(index * 3, 3, colour) != 0)
                ++index;
            if (index * 3 == palette->size()) {
                if (index == 16)
                    return false;
                *palette += colour;
            }
            row[x / 2] = static_cast<char>(row[x / 2] | index << (x % 2 ? 0 : 4));
        }
        *rows += '\0';  // no filter
        *rows += row;
    }
    return true;
}

Bytes EncodePng(const RgbImage& picture)
{
    Bytes palette, rows;
    const bool indexed = Palette(picture, &palette, &rows);
    if (!indexed) {
        rows.clear();
        for (unsigned y = 0; y < picture.height; ++y) {
            rows += '\0';  // no filter
            rows.append(reinterpret_cast<const char*>(&picture.rgb[3 * y * picture.width]), 3 * picture.width);
        }
    }
    Bytes zlib = "\x78\x01";
    for (size_t at = 0;; at += 65535) {
        const size_t n = std::min<size_t>(65535, rows.size() - at);
        const bool last = at + n >= rows.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(n & 0xFF);
        zlib += static_cast<char>(n >> 8);
        zlib += static_cast<char>(~n & 0xFF);
        zlib += static_cast<char>((~n >> 8) & 0xFF);
        zlib += rows.substr(at, n);
        if (last)
            break;
    }
    zlib += BigEndian(Adler32(rows));
    const Bytes header = BigEndian(picture.width) + BigEndian(picture.height) +
                         (indexed ? Bytes("\x04\x03\x00\x00\x00", 5) : Bytes("\x08\x02\x00\x00\x00", 5));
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
    const bool rgb = header.size() == 13 && header.substr(8) == Bytes("\x08\x02\x00\x00\x00", 5);
    const bool indexed = header.size() == 13 && header.substr(8) == Bytes("\x04\x03\x00\x00\x00", 5);
    if (!rgb && !indexed) {
        *why = "neither 8-bit RGB nor 4-bit indexed colour without interlace";
        return false;
    }
    picture->width = ReadBigEndian(header, 0);
    picture->height = ReadBigEndian(header, 4);
    Bytes rows;
    size_t at = 2;
    for (bool last = false; !last;) {
        if (zlib.size() < 2 || at + 5 > zlib.size() || (zlib[at] & 0x06) != 0) {
            *why = "compressed: only stored deflate blocks are read";
            return false;
        }
        last = zlib[at] & 1;
        const size_t n = static_cast<unsigned char>(zlib[at + 1]) | static_cast<unsigned char>(zlib[at + 2]) << 8;
        if (at + 5 + n > zlib.size()) {
            *why = "truncated deflate block";
            return false;
        }
        rows += zlib.substr(at + 5, n);
        at += 5 + n;
    }
    const size_t stride = rgb ? 3 * static_cast<size_t>(picture->width) : (picture->width + 1) / 2;
    if (rows.size() != (stride + 1) * picture->height) {
        *why = "wrong amount of pixel data";
        return false;
    }
    picture->rgb.clear();
    for (unsigned y = 0; y < picture->height; ++y) {
        if (rows[y * (stride + 1)] != '\0') {
            *why = "filtered rows: only unfiltered ones are read";
            return false;
        }
        const Bytes row = rows.substr(y * (stride + 1) + 1, stride);
        if (rgb) {
            picture->rgb.insert(picture->rgb.end(), row.begin(), row.end());
            continue;
        }
        for (unsigned x = 0; x < picture->width; ++x) {
            const unsigned index = static_cast<unsigned char>(row[x / 2]) >> (x % 2 ? 0 : 4) & 15;
            if (3 * index + 3 > palette.size()) {
                *why = "a colour past the palette";
                return false;
            }
            picture->rgb.insert(picture->rgb.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
        }
    }
    return true;
}
