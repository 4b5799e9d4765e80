/* SPDX-License-Identifier: Zlib */
/*
 * The checked decoder over any bytes: it must stay inside both buffers,
 * report counts that fit them, and agree with the trusting decoder on
 * every stream it accepts.
 *
 * Input: 2 bytes destination capacity (little-endian), then the stream.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "zorez_depack.h"

int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    size_t capacity, stream_size, read = 0, written = 0;
    unsigned char *stream, *dst, *trusted;
    zorez_depack_result result;

    if (size < 2)
        return 0;
    capacity = (size_t)input[0] | (size_t)input[1] << 8;
    stream_size = size - 2;
    /* Exact copies, so that AddressSanitizer sees a byte read or written
       past either end. */
    stream = malloc(stream_size ? stream_size : 1);
    memcpy(stream, input + 2, stream_size);
    dst = malloc(capacity ? capacity : 1);

    result = zorez_depack_checked(stream, stream_size, dst, capacity, &read, &written);
    if (read > stream_size || written > capacity)
        abort();
    if (result == ZOREZ_DEPACK_DONE) {
        trusted = malloc(written ? written : 1);
        if (zorez_depack(stream, trusted) != trusted + written ||
            (written && memcmp(trusted, dst, written) != 0))
            abort();
        free(trusted);
    }
    free(dst);
    free(stream);
    return 0;
}
