/* SPDX-License-Identifier: Zlib */
/* A PNG writer for screenshots: two-bit palette indices for a picture of
 * four colours or fewer, 8-bit RGB otherwise; no filter, the image data
 * in stored (uncompressed) deflate blocks. */
#ifndef ZOREZ_TESTS_GB_PNG_H
#define ZOREZ_TESTS_GB_PNG_H

#include <stddef.h>

/* Writes width x height pixels of three bytes each (red, green, blue, row
 * after row) to `path`. Returns 0 and puts the reason, naming the file,
 * into why[size] when a write or the close fails. */
int WritePng(const char *path, const unsigned char *rgb, unsigned width, unsigned height, char *why,
             size_t size);

#endif
