// SPDX-License-Identifier: Zlib
// The tests' own PNG files: what EncodePng writes, DecodePng reads back
// pixel for pixel, in RGB and in indexed colour, over sizes that take one
// deflate block, exactly one and more than one; it reads compressed
// pictures with every row filter, as the emulators write them; and it
// refuses what it cannot read.
#include <cstdlib>
#include <set>
#include <vector>

#ifdef ZOREZ_HAVE_ZLIB
#include <zlib.h>
#endif

#include <gtest/gtest.h>

#include "png_image.h"

namespace {

// Checks the PNG code by round trips, by a picture compressed with zlib and by input that must be
// refused. The size tests build a pattern with a chosen number of colours, encode it, look at the
// header bytes and decode it again. The filter test assembles its PNG without EncodePng, so an
// error shared by writer and reader cannot hide there. The remaining tests cover the wording of
// differences and refusals.
struct Size {
    std::string name;
    unsigned width, height;
    unsigned colours;  // 0: a new colour at almost every pixel
};

// GoogleTest finds this by its name and argument type and prints the parameter with it.
void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

// With a colour count, k steps through the colours by 7, so four colours come in the order 0, 3,
// 2, 1. The count must share no factor with 7 for the steps to reach every colour. The red byte is
// k * 37 modulo 256, and as 37 is odd, different k below 256 give different colours.
RgbImage Pattern(unsigned width, unsigned height, unsigned colours = 0)
{
    RgbImage p;
    p.width = width;
    p.height = height;
    for (unsigned i = 0; i < 3 * width * height; ++i) {
        const unsigned pixel = i / 3, k = colours ? pixel * 7 % colours : pixel;
        p.rgb.push_back(static_cast<unsigned char>(colours ? k * (37 + 54 * (i % 3)) + i % 3 : i * 7 + i / 3));
    }
    return p;
}

class PngSizes : public testing::TestWithParam<Size> {};

TEST_P(PngSizes, picture_should_read_back_as_written)
{
    const RgbImage written = Pattern(GetParam().width, GetParam().height, GetParam().colours);
    const Bytes png = EncodePng(written);
    // The colour type in the header: indexed for sixteen colours or fewer.
    std::set<std::vector<unsigned char>> colours;
    for (size_t i = 0; i < written.rgb.size(); i += 3)
        colours.insert({written.rgb.begin() + i, written.rgb.begin() + i + 3});
    if (GetParam().colours != 0) {
        // Guards the cases themselves: a pattern with fewer colours than its name says would test
        // another depth.
        ASSERT_EQ(colours.size(), GetParam().colours) << "the pattern's colours";
    }
    // The signature takes 8 bytes, the chunk's length and type 8, width and height 8; so byte 24
    // is the depth and byte 25 the colour type.
    EXPECT_EQ(png.at(25), colours.size() <= 16 ? 3 : 2) << colours.size() << " colours";
    EXPECT_EQ(png.at(24), colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8) << "bits a sample";
    RgbImage read;
    std::string why;
    ASSERT_TRUE(DecodePng(png, &read, &why)) << why;
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.height, written.height);
    EXPECT_EQ(read.rgb, written.rgb);
}

// An RGB row is 1 + 3 * width bytes; 65535 bytes fill one stored block:
// 85 * 771 exactly, and 4 * 16384 one byte more. An indexed row is
// 1 + (width + 1) / 2: 1025 * 64 is past one block.
INSTANTIATE_TEST_SUITE_P(Sizes, PngSizes,
                         testing::Values(Size{"one_pixel", 1, 1, 0}, Size{"spectrum_screen", 256, 192, 0},
                                         Size{"one_block_exactly", 28, 771, 0},
                                         Size{"a_byte_past_one_block", 1, 16384, 0}, Size{"odd_width", 13, 7, 0},
                                         Size{"spectrum_screen_in_fifteen_colours", 256, 192, 15},
                                         Size{"sixteen_colours_odd_width", 13, 7, 16},
                                         Size{"seventeen_colours", 13, 7, 17}, Size{"one_colour", 3, 2, 1},
                                         Size{"four_colours_odd_width", 13, 7, 4},
                                         Size{"five_colours_odd_width", 13, 7, 5},
                                         Size{"indexed_past_one_block", 2047, 64, 9}),
                         [](const testing::TestParamInfo<Size>& info) { return info.param.name; });

#ifdef ZOREZ_HAVE_ZLIB
// Builds a chunk with zlib's own crc32, which checks the reader's checksum against a second
// implementation.
Bytes ChunkOf(const std::string& type, const Bytes& data)
{
    auto big = [](uLong v) {
        return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
    };
    const Bytes typed = type + data;
    return big(data.size()) + typed + big(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()));
}
#endif

// An RGBA picture whose rows use the five filters in turn, compressed as
// screenshots are: its colours come back without the alpha.
TEST(Png, reader_should_undo_each_row_filter_of_a_compressed_picture)
{
#ifndef ZOREZ_HAVE_ZLIB
    GTEST_SKIP() << "zlib was not found when the tests were built; apt-get install -y zlib1g-dev";
#else
    // Ten rows take the five filters through two rounds.
    const unsigned width = 7, height = 10;
    std::vector<std::vector<int>> pixels(height, std::vector<int>(4 * width));
    RgbImage expected;
    expected.width = width;
    expected.height = height;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < 4 * width; ++x) {
            pixels[y][x] = static_cast<int>((x * 53 + y * 91 + x * y * 7) % 256);
            if (x % 4 != 3)
                expected.rgb.push_back(static_cast<unsigned char>(pixels[y][x]));
        }
    // Neighbours outside the picture count as 0, which the reader has to assume too.
    auto at = [&](unsigned y, int x) { return x < 0 ? 0 : pixels[y][static_cast<unsigned>(x)]; };
    auto above = [&](unsigned y, int x) { return y == 0 || x < 0 ? 0 : pixels[y - 1][static_cast<unsigned>(x)]; };
    Bytes rows;
    for (unsigned y = 0; y < height; ++y) {
        const int filter = static_cast<int>(y % 5);
        rows += static_cast<char>(filter);
        for (int x = 0; x < static_cast<int>(4 * width); ++x) {
            // Four bytes back is the same channel of the pixel to the left in RGBA.
            const int a = at(y, x - 4), b = above(y, x), c = above(y, x - 4);
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Indexed by the filter number. The predictions use the original pixels, which are
            // what the reader has restored by the time it needs them.
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // Stores the difference modulo 256: 10 - 20 becomes 246, and adding 20 again wraps
            // back to 10.
            rows += static_cast<char>((at(y, x) - predicted[filter]) & 0xFF);
        }
    }
    // compressBound gives the worst-case size; compress2 then sets size to the bytes really used.
    std::vector<Bytef> compressed(compressBound(rows.size()));
    uLongf size = compressed.size();
    ASSERT_EQ(compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 9), Z_OK);
    // The explicit length keeps the zero bytes, at which the literal would otherwise end. It says
    // width 7, height 10, 8 bits, colour type 6 for RGBA.
    const Bytes header = Bytes("\0\0\0\x07\0\0\0\x0a\x08\x06\0\0\0", 13);
    const Bytes png = "\x89PNG\r\n\x1a\n" + ChunkOf("IHDR", header) +
                      ChunkOf("IDAT", Bytes(reinterpret_cast<const char*>(compressed.data()), size)) +
                      ChunkOf("IEND", "");
    RgbImage read;
    std::string why;
    ASSERT_TRUE(DecodePng(png, &read, &why)) << why;
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    EXPECT_EQ(read.rgb, expected.rgb);
#endif
}

TEST(Png, pixel_difference_should_name_the_first_differing_pixel)
{
    const RgbImage written = Pattern(5, 4);
    RgbImage changed = written;
    EXPECT_EQ(PixelDifference(changed, written), "");
    // Pixels 13 and 15 change, at x 3, y 2 and x 0, y 3. The second lies further left but later in
    // row order, so the first must be reported.
    changed.rgb[3 * (2 * 5 + 3) + 1] ^= 1;
    changed.rgb[3 * (3 * 5 + 0) + 2] ^= 1;
    EXPECT_EQ(PixelDifference(changed, written), "2 pixels differ, the first at x 3, y 2");
    EXPECT_EQ(PixelDifference(Pattern(5, 3), written), "5x3 pixels instead of 5x4");
}

TEST(Png, reader_should_refuse_a_damaged_chunk)
{
    Bytes png = EncodePng(Pattern(4, 4));
    // The sixteen pixels have sixteen colours, so the file is 140 bytes long with the palette's
    // data at 41 to 88. Byte 70 falls in there, which leaves the chunk lengths intact and lets the
    // checksum catch the change.
    png[png.size() / 2] ^= 1;
    RgbImage read;
    std::string why;
    EXPECT_FALSE(DecodePng(png, &read, &why));
    EXPECT_NE(why.find("bad checksum"), std::string::npos) << why;
}

TEST(Png, reader_should_refuse_what_is_not_a_png)
{
    RgbImage read;
    std::string why;
    // Six bytes are also shorter than the signature, so this covers input that ends before it.
    EXPECT_FALSE(DecodePng("GIF89a", &read, &why));
    EXPECT_EQ(why, "not a PNG file");
}

}  // namespace
