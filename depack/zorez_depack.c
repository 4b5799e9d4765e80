/* SPDX-License-Identifier: Zlib */
#include "zorez_depack.h"

/* Expands a run-length token stream in two ways: in one call, or in slices through a state that
   the caller keeps. The one-call forms hold everything in locals. For slices, a begin call fills
   the state, then each step alternates between take(), which decodes one token into count and
   value, and a loop that writes those bytes out. A begin call must therefore come before the first
   step. A result other than MORE stays in the state and ends all further work. */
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
            /* The lengths are compared as src_len - in, which cannot wrap because in < src_len was
               tested above; in + 2 could wrap near the top of size_t. */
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
        /* This tests the room left in the counter without overflowing it. With a 16-bit size_t and
           out at 65530, 5 more bytes fit, so a run of 6 stops here. It comes before the capacity
           test, so TOO_LARGE wins when both apply. */
        if ((size_t)-1 - out < count) {
            result = ZOREZ_DEPACK_TOO_LARGE;
            break;
        }
        if (dst) {
            /* out grows only after this test has passed, so it never exceeds dst_capacity and the
               subtraction cannot wrap. */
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
        /* The run's value is read before its first byte is written, so an in-place run may
           overwrite its own token. */
        value = *src++;
        /* count cannot be 0 here, since 0 is ESCAPE and was handled above; testing after the write
           is enough. */
        do
            *dst++ = value;
        while (--count != 0);
    }
}

static void begin(zorez_depack_state *state, const unsigned char *src, unsigned char *dst,
                  zorez_depack_sink sink, void *context)
{
    state->src = src;
    state->dst = dst;
    state->sink = sink;
    state->context = context;
    state->src_left = (size_t)-1;
    state->dst_left = (size_t)-1;
    state->read = 0;
    state->written = 0;
    /* A count of 0 makes the first step fetch a token before it writes. */
    state->count = 0;
    state->value = 0;
    state->result = ZOREZ_DEPACK_MORE;
    state->checked = 0;
}

void zorez_depack_begin(zorez_depack_state *state, const unsigned char *src, unsigned char *dst)
{
    begin(state, src, dst, 0, 0);
}

void zorez_depack_begin_sink(zorez_depack_state *state, const unsigned char *src,
                             zorez_depack_sink sink, void *context)
{
    begin(state, src, 0, sink, context);
}

void zorez_depack_begin_checked(zorez_depack_state *state, const unsigned char *src, size_t src_len,
                                unsigned char *dst, size_t dst_capacity)
{
    begin(state, src, dst, 0, 0);
    state->src_left = src_len;
    /* In measuring, the room starts at the largest size_t and shrinks along with the count of
       bytes, so the TOO_LARGE test in take() always fires before OUTPUT_FULL could. */
    state->dst_left = dst ? dst_capacity : (size_t)-1;
    state->checked = 1;
}

void zorez_depack_begin_checked_sink(zorez_depack_state *state, const unsigned char *src, size_t src_len,
                                     zorez_depack_sink sink, void *context, size_t capacity)
{
    begin(state, src, 0, sink, context);
    state->src_left = src_len;
    state->dst_left = capacity;
    state->checked = 1;
}

/* Takes the next token into state->count and state->value: MORE when it
 * has bytes to write, DONE at the end marker, or the fault. */
static zorez_depack_result take(zorez_depack_state *state)
{
    const unsigned char *src = state->src;
    size_t left = state->src_left, length = 1;
    unsigned char count = 1, value;

    if (!state->checked) {
        value = *src;
        if (value == MARKER) {
            if (src[1] == END) {
                state->read += 4;  /* the pointer stays at the marker */
                return ZOREZ_DEPACK_DONE;
            }
            length = 2;
            if (src[1] != ESCAPE) {
                count = src[1];
                value = src[2];
                length = 3;
            }
        }
        state->src = src + length;
        state->read += length;
        state->count = count;
        state->value = value;
        return ZOREZ_DEPACK_MORE;
    }
    if (left < 1)
        return ZOREZ_DEPACK_TRUNCATED;
    value = src[0];
    if (value == MARKER) {
        if (left < 2)
            return ZOREZ_DEPACK_TRUNCATED;
        if (src[1] == END) {
            if (left < 4)
                return ZOREZ_DEPACK_TRUNCATED;
            if (src[2] != MARKER || src[3] != END)
                return ZOREZ_DEPACK_BAD_TOKEN;
            state->read += 4;  /* the pointer stays at the marker */
            return ZOREZ_DEPACK_DONE;
        }
        if (src[1] == ESCAPE) {
            length = 2;
        } else if (src[1] >= 2 && src[1] <= LONGEST_RUN) {
            if (left < 3)
                return ZOREZ_DEPACK_TRUNCATED;
            count = src[1];
            value = src[2];
            length = 3;
        } else {
            return ZOREZ_DEPACK_BAD_TOKEN;
        }
    }
    /* take() runs only when count is 0, so written already covers every earlier token in full. */
    if ((size_t)-1 - state->written < count)
        return ZOREZ_DEPACK_TOO_LARGE;
    if (state->dst_left < count)
        return ZOREZ_DEPACK_OUTPUT_FULL;
    /* The state changes only once every test has passed, which leaves read at the offset of a
       faulty token. Room for the whole token is reserved now, so the step's write loops need no
       bounds test: with 10 left, a run of 4 leaves 6 even if it is written one byte per step. */
    state->dst_left -= count;
    state->src = src + length;
    state->src_left = left - length;
    state->read += length;
    state->count = count;
    state->value = value;
    return ZOREZ_DEPACK_MORE;
}

zorez_depack_result zorez_depack_step_checked(zorez_depack_state *state, unsigned n)
{
    for (;;) {
        unsigned part;

        if (state->result != ZOREZ_DEPACK_MORE)
            return (zorez_depack_result)state->result;
        /* This must come before the test of n, so that a spent budget still looks at the next
           token. For 80 04 41 80 FF 80 FF with n = 2, the first call writes two bytes and returns
           MORE; the second writes two, finds count and n both 0, takes the end marker and returns
           DONE. */
        if (state->count == 0) {
            state->result = (signed char)take(state);
            continue;
        }
        if (n == 0)
            return ZOREZ_DEPACK_MORE;
        part = state->count < n ? state->count : n;
        n -= part;
        /* The counters move before the bytes go out, so a sink that looks at written sees the
           total for the whole part, not just the bytes it has received. */
        state->count = (unsigned char)(state->count - part);
        state->written += part;
        if (state->dst) {
            unsigned char *dst = state->dst, value = state->value;
            while (part-- > 0)
                *dst++ = value;
            state->dst = dst;
        } else if (state->sink) {
            while (part-- > 0)
                state->sink(state->context, state->value);
        }
    }
}

int zorez_depack_step(zorez_depack_state *state, unsigned n)
{
    return zorez_depack_step_checked(state, n) != ZOREZ_DEPACK_MORE;
}
