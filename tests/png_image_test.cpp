// SPDX-License-Identifier: Zlib
// The tests' own PNG files: what EncodePng writes, DecodePng reads back
// pixel for pixel, in RGB and in indexed colour, over sizes that take one
// deflate block, exactly one and more than one; and it refuses what it
// cannot read.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "png_image.h"

namespace {

struct Size {
    std::string name;
    unsigned width, height;
    unsigned colours;  // 0: a new colour at almost every pixel
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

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
        ASSERT_EQ(colours.size(), GetParam().colours) << "the pattern's colours";
    }
    EXPECT_EQ(png.at(25), colours.size() <= 16 ? 3 : 2) << colours.size() << " colours";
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
                                         Size{"indexed_past_one_block", 2047, 64, 9}),
                         [](const testing::TestParamInfo<Size>& info) { return info.param.name; });

TEST(Png, reader_should_refuse_a_damaged_chunk)
{
    Bytes png = EncodePng(Pattern(4, 4));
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
    EXPECT_FALSE(DecodePng("GIF89a", &read, &why));
    EXPECT_EQ(why, "not a PNG file");
}

}  // namespace
