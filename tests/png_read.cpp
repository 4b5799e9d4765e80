// SPDX-License-Identifier: Zlib
#include "png_read.h"

#include <png.h>

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

// Decodes a PNG through libpng's simplified API into packed RGB bytes and puts into words how two
// such pictures differ. The comparison indexes both buffers with one pixel number, so it settles
// the sizes first.
Picture ReadPng(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return picture;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it, and
    // before the finishing call, which converts to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        png_image_free(&image);
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(rgb);
    return picture;
}

std::string PictureDifference(const Picture& seen, const Picture& expected)
{
    std::ostringstream s;
    if (seen.width != expected.width || seen.height != expected.height) {
        s << seen.width << "x" << seen.height << " pixels instead of " << expected.width << "x" << expected.height;
        return s.str();
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < size_t{seen.width} * seen.height; ++i)
        if (std::memcmp(&seen.rgb[3 * i], &expected.rgb[3 * i], 3) != 0 && differing++ == 0)
            first = i;
    // Pictures of width 0 leave here too, so the division by the width below never meets 0.
    if (differing == 0)
        return "";
    // With a width of 160, first = 325 gives x 5, y 2.
    s << differing << " pixels differ, the first at x " << first % seen.width << ", y " << first / seen.width;
    return s.str();
}
