/* SPDX-License-Identifier: Zlib */
/*
 * The checked resumable decoder over any bytes and any budgets: it must
 * stay inside both buffers and beside its state, write exactly its budget
 * in every step that goes on, and end with the result, the counts and the
 * bytes of the one-shot checked decoder, into memory and through a sink.
 *
 * Input: 2 bytes destination capacity (little-endian), 1 byte that seeds
 * the budgets (0 to 300, zeros among them), then the stream.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "zorez_depack.h"

struct collected {
    unsigned char *bytes;
    size_t size, capacity;
};

static void collect(void *context, unsigned char byte)
{
    struct collected *c = context;
    if (c->size >= c->capacity)
        abort();
    c->bytes[c->size++] = byte;
}

/* Steps `state` to its end with budgets from `seed`; aborts on a step
 * that goes on with less than its budget written. */
static zorez_depack_result step_through(zorez_depack_state *state, unsigned seed)
{
    zorez_depack_result result = ZOREZ_DEPACK_MORE;
    while (result == ZOREZ_DEPACK_MORE) {
        const size_t before = state->written;
        unsigned n;
        seed = seed * 1103515245u + 12345u;
        n = (seed >> 16) % 301u;
        if (n > 255)
            n = 0;
        result = zorez_depack_step_checked(state, n);
        if (state->written - before > n || (result == ZOREZ_DEPACK_MORE && state->written - before != n))
            abort();
    }
    if (zorez_depack_step_checked(state, 7) != result)
        abort();
    return result;
}

int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    size_t capacity, stream_size, read = 0, written = 0;
    unsigned char *stream, *dst, *once;
    unsigned seed;
    zorez_depack_result result;
    struct {
        unsigned char before[16];
        zorez_depack_state state;
        unsigned char after[16];
    } guarded;
    struct collected sunk;

    if (size < 3)
        return 0;
    capacity = (size_t)input[0] | (size_t)input[1] << 8;
    seed = input[2];
    stream_size = size - 3;
    /* Exact copies, so that AddressSanitizer sees a byte read or written
       past either end. */
    stream = malloc(stream_size ? stream_size : 1);
    memcpy(stream, input + 3, stream_size);
    dst = malloc(capacity ? capacity : 1);
    once = malloc(capacity ? capacity : 1);
    result = zorez_depack_checked(stream, stream_size, once, capacity, &read, &written);

    memset(&guarded, 0xA5, sizeof guarded);
    zorez_depack_begin_checked(&guarded.state, stream, stream_size, dst, capacity);
    if (step_through(&guarded.state, seed) != result || guarded.state.read != read ||
        guarded.state.written != written || (written && memcmp(dst, once, written) != 0))
        abort();

    sunk.bytes = dst;
    sunk.size = 0;
    sunk.capacity = capacity;
    zorez_depack_begin_checked_sink(&guarded.state, stream, stream_size, collect, &sunk, capacity);
    if (step_through(&guarded.state, seed + 1) != result || guarded.state.read != read ||
        sunk.size != written || (written && memcmp(dst, once, written) != 0))
        abort();
    {
        size_t i;
        for (i = 0; i < sizeof guarded.before; ++i)
            if (guarded.before[i] != 0xA5 || guarded.after[i] != 0xA5)
                abort();
    }
    free(once);
    free(dst);
    free(stream);
    return 0;
}
