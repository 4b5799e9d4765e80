/* SPDX-License-Identifier: Zlib */
#include "zorez_depack.h"

#define MARKER 0x80
#define ESCAPE 0x00
#define END 0xFF
#define LONGEST_RUN 251

zorez_depack_result zorez_depack_checked(const unsigned char *src, size_t src_len,
                                         unsigned char *dst, size_t dst_capacity,
                                         size_t *read, size_t *written)
{
    size_t in = 0, out = 0;
    zorez_depack_result result = ZOREZ_DEPACK_TRUNCATED;

    for (;;) {
        size_t count = 1, length = 1;
        unsigned char value;

        if (in >= src_len)
            break;
        value = src[in];
        if (value == MARKER) {
            if (src_len - in < 2)
                break;
            if (src[in + 1] == END) {
                if (src_len - in < 4)
                    break;
                if (src[in + 2] != MARKER || src[in + 3] != END) {
                    result = ZOREZ_DEPACK_BAD_TOKEN;
                    break;
                }
                in += 4;
                result = ZOREZ_DEPACK_DONE;
                break;
            }
            if (src[in + 1] == ESCAPE) {
                length = 2;
            } else if (src[in + 1] >= 2 && src[in + 1] <= LONGEST_RUN) {
                if (src_len - in < 3)
                    break;
                count = src[in + 1];
                value = src[in + 2];
                length = 3;
            } else {
                result = ZOREZ_DEPACK_BAD_TOKEN;
                break;
            }
        }
        if ((size_t)-1 - out < count) {
            result = ZOREZ_DEPACK_TOO_LARGE;
            break;
        }
        if (dst) {
            if (dst_capacity - out < count) {
                result = ZOREZ_DEPACK_OUTPUT_FULL;
                break;
            }
            while (count-- > 0)
                dst[out++] = value;
        } else {
            out += count;
        }
        in += length;
    }
    *read = in;
    *written = out;
    return result;
}

unsigned char *zorez_depack(const unsigned char *src, unsigned char *dst)
{
    for (;;) {
        unsigned char count, value = *src++;

        if (value != MARKER) {
            *dst++ = value;
            continue;
        }
        count = *src++;
        if (count == END)
            return dst;
        if (count == ESCAPE) {
            *dst++ = MARKER;
            continue;
        }
        value = *src++;
        do
            *dst++ = value;
        while (--count != 0);
    }
}
