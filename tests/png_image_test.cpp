// SPDX-License-Identifier: Zlib
// The tests' own PNG files: what EncodePng writes, DecodePng reads back
// pixel for pixel, over sizes that take one deflate block, exactly one
// and more than one; and it refuses what it cannot read.
#include <gtest/gtest.h>

#include "png_image.h"

namespace {

struct Size {
    std::string name;
    unsigned width, height;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

RgbImage Pattern(unsigned width, unsigned height)
{
    RgbImage p;
    p.width = width;
    p.height = height;
    for (unsigned i = 0; i < 3 * width * height; ++i)
        p.rgb.push_back(static_cast<unsigned char>(i * 7 + i / 3));
    return p;
}

class PngSizes : public testing::TestWithParam<Size> {};

TEST_P(PngSizes, picture_should_read_back_as_written)
{
    const RgbImage written = Pattern(GetParam().width, GetParam().height);
    const Bytes png = EncodePng(written);
    RgbImage read;
    std::string why;
    ASSERT_TRUE(DecodePng(png, &read, &why)) << why;
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.height, written.height);
    EXPECT_EQ(read.rgb, written.rgb);
}

// A row is 1 + 3 * width bytes; 65535 bytes fill one stored block:
// 85 * 771 exactly, and 4 * 16384 one byte more.
INSTANTIATE_TEST_SUITE_P(Sizes, PngSizes,
                         testing::Values(Size{"one_pixel", 1, 1}, Size{"spectrum_screen", 256, 192},
                                         Size{"one_block_exactly", 28, 771}, Size{"a_byte_past_one_block", 1, 16384},
                                         Size{"odd_width", 13, 7}),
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
