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
    ZOREZ_DEPACK_TOO_LARGE = -4,   /* the output would pass what size_t holds */
    ZOREZ_DEPACK_MORE = 1          /* a step: its budget ran out before the
                                      end marker; call it again */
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

/*
 * The resumable form: a game unpacks a slice at a time, a slice each
 * frame say, into RAM or through a byte sink of its own (a function that
 * writes a port, video memory behind it for example). The caller owns the
 * state, of ZOREZ_DEPACK_STATE_SIZE bytes, wherever it likes; a begin call
 * sets it up and writes nothing, then each call of zorez_depack_step
 * writes at most `n` bytes (any n; 0 writes nothing) and returns non-zero
 * once the stream is done. A step may stop inside a run; the next goes on
 * exactly there. Nothing but the state is kept between calls, so any
 * number of streams may be unpacked side by side, each with its own state.
 *
 * The end: a step returns done in the call that writes the last byte:
 * when its budget runs out exactly at a token boundary it looks at the
 * next token, and if that is the end marker it takes it and returns done.
 * So an output of S bytes takes exactly ceil(S / n) calls of budget n (one
 * call for an empty stream), and a call of budget 0 writes nothing and
 * returns done only when the next token is the end marker. Once done,
 * further calls write nothing and return done again. (1024 bytes at n = 64
 * take 16 calls; the 16th returns done.)
 *
 * A step reads each token whole before it writes any of it and reads
 * nothing again after, as zorez_depack does, so the in-place rule of
 * zorez_depack holds for the RAM form too.
 */

/* Takes one byte of output: `context` is what the begin call was given. */
typedef void (*zorez_depack_sink)(void *context, unsigned char byte);

typedef struct {
    const unsigned char *src;  /* the next stream byte to read */
    unsigned char *dst;        /* the next byte to write; NULL: the sink
                                  takes them, or (checked) none is kept */
    zorez_depack_sink sink;
    void *context;
    size_t src_left;           /* checked: stream bytes not yet read */
    size_t dst_left;           /* checked: room left */
    size_t read;               /* stream bytes taken: see below */
    size_t written;            /* bytes written so far */
    unsigned char count;       /* bytes of the token taken still to write */
    unsigned char value;       /* the byte they are */
    signed char result;        /* a zorez_depack_result */
    unsigned char checked;     /* begun by a checked begin */
} zorez_depack_state;

#define ZOREZ_DEPACK_STATE_SIZE (sizeof(zorez_depack_state))

/* Sets `state` up to unpack the stream at `src` into `dst`; trusting, as
 * zorez_depack: it stops at the first 80 FF and checks nothing else. */
void zorez_depack_begin(zorez_depack_state *state, const unsigned char *src, unsigned char *dst);

/* The same, each byte handed to `sink` with `context`, in order. */
void zorez_depack_begin_sink(zorez_depack_state *state, const unsigned char *src,
                             zorez_depack_sink sink, void *context);

/*
 * The checked begins: the rules of zorez_depack_checked hold for every
 * step. The steps read nothing past src + src_len and write nothing past
 * dst + dst_capacity (or, through a sink, no more than `capacity` bytes in
 * all), whatever the bytes; with `dst` NULL they write nothing and only
 * count. Every fault is a result: the step that meets it returns it, and
 * so does every step after, writing nothing more.
 */
void zorez_depack_begin_checked(zorez_depack_state *state, const unsigned char *src, size_t src_len,
                                unsigned char *dst, size_t dst_capacity);
void zorez_depack_begin_checked_sink(zorez_depack_state *state, const unsigned char *src, size_t src_len,
                                     zorez_depack_sink sink, void *context, size_t capacity);

/*
 * Writes at most `n` bytes and returns non-zero once the stream is done
 * (by the end rule above); a checked form returns non-zero on a fault
 * too, and zorez_depack_step_checked tells which.
 */
int zorez_depack_step(zorez_depack_state *state, unsigned n);

/*
 * The same step, and its result: ZOREZ_DEPACK_MORE while the budget runs
 * out before the end, ZOREZ_DEPACK_DONE once done, or a fault, as
 * zorez_depack_checked gives them. After each call state->written holds
 * the bytes written so far and state->read the stream bytes of the tokens
 * taken: on ZOREZ_DEPACK_DONE the whole stream, the end marker included;
 * on a fault the offset of the token that could not be unpacked, with
 * state->written the bytes of the tokens before it. A step of a trusting
 * begin returns only ZOREZ_DEPACK_MORE and ZOREZ_DEPACK_DONE.
 */
zorez_depack_result zorez_depack_step_checked(zorez_depack_state *state, unsigned n);

#ifdef __cplusplus
}
#endif

#endif
