/* SPDX-License-Identifier: Zlib */
/*
 * zorez_depack: unpacks a ZOR-EZ stream. C89, no allocation, no I/O; it
 * builds for the host and with sdcc -mz80 alike.
 *
 * The stream is a sequence of tokens closed by an end marker:
 *   v            a literal byte, any value but 0x80
 *   80 n v       n copies of v, 2 <= n <= 251
 *   80 00        one byte 0x80
 *   80 FF 80 FF  the end of the stream
 */
#ifndef ZOREZ_DEPACK_H
#define ZOREZ_DEPACK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    ZOREZ_DEPACK_DONE = 0,         /* the end marker was reached */
    ZOREZ_DEPACK_TRUNCATED = -1,   /* the stream ends before its end marker */
    ZOREZ_DEPACK_BAD_TOKEN = -2,   /* a marker followed by 01 or FC to FE, or
                                      80 FF not followed by 80 FF */
    ZOREZ_DEPACK_OUTPUT_FULL = -3, /* the next token does not fit */
    ZOREZ_DEPACK_TOO_LARGE = -4    /* the output would pass what size_t holds */
} zorez_depack_result;

/*
 * Unpacks the stream of `src_len` bytes at `src` into `dst`, which holds
 * `dst_capacity` bytes. Reads nothing past src + src_len and writes
 * nothing past dst + dst_capacity, whatever the bytes. With `dst` NULL it
 * writes nothing and only measures: the capacity is then ignored.
 *
 * The output's size is counted in a size_t, which is 16 bits on most
 * 8-bit targets: when the next token would take it past what a size_t
 * holds, in measuring or in unpacking, the result is
 * ZOREZ_DEPACK_TOO_LARGE and nothing of that token is written.
 *
 * On return *read holds the bytes of the stream used, the end marker
 * included, on ZOREZ_DEPACK_DONE; otherwise the offset of the token that
 * could not be unpacked. *written holds the bytes written: on an error,
 * those of the tokens before that one. Bytes after the end marker are not
 * looked at; a caller that expects none compares *read with src_len.
 */
zorez_depack_result zorez_depack_checked(const unsigned char *src, size_t src_len,
                                         unsigned char *dst, size_t dst_capacity,
                                         size_t *read, size_t *written);

/*
 * Unpacks the stream at `src` into `dst` and returns one past the last
 * byte written. It trusts the stream: it stops at the first 80 FF and
 * checks nothing else. In place: the packed data may lie at the end of
 * the destination area when it sticks out past that area's end by the
 * margin that zorez-unpack prints.
 */
unsigned char *zorez_depack(const unsigned char *src, unsigned char *dst);

#ifdef __cplusplus
}
#endif

#endif
