// SPDX-License-Identifier: Zlib
#include "decode.h"

#include <cerrno>
#include <cstring>

// Literals are copied and the next marker found in one pass, with SSE2
// where the compiler offers it.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(ZOREZ_PORTABLE_SCAN)
#define ZOREZ_COPY_SSE2 1
#include <emmintrin.h>
#endif

#include "fileio.h"
#include "stream.h"

// The bytes of the stream a block at a time: the file's own bytes in a
// binary stream, the values read from its text in a listing. `used`
// bytes of the block are decoded.
struct StreamView {
    const unsigned char* bytes;
    size_t size, used;
};

static size_t Left(const StreamView& stream)
{
    return stream.size - stream.used;
}

// Keeps the bytes of the view not used yet and adds more behind them;
// adds none at the end of the input. Returns false, with `*fault` filled
// in, when the input cannot be read or a listing holds text that is no
// value.
static bool More(PackedInput* input, StreamView* stream, UnpackFault* fault)
{
    bool read;
    if (input->form == PackedForm::Listing) {
        size_t count = stream->size;
        read = ReadListingValues(&input->bytes, &input->listing, stream->used, &count, fault);
        stream->bytes = input->listing.values;
        stream->size = count;
    } else {
        input->bytes.at = stream->used;
        read = RefillBlock(&input->bytes);
        if (!read)
            NoteReadFault(input->bytes, fault);
        stream->bytes = input->bytes.block;
        stream->size = input->bytes.size;
    }
    stream->used = 0;
    return read;
}

// Returns false with `*fault` a fault of `kind` at the token or byte at
// `index` in the view: its offset in a binary stream, the place of its
// value in a listing. An index at the view's end stands for the end of
// the input.
static bool Fault(const PackedInput& input, const StreamView& stream, size_t index, FaultKind kind,
                  UnpackFault* fault)
{
    *fault = UnpackFault{};
    fault->kind = kind;
    if (input.form == PackedForm::Stream) {
        fault->offset = input.bytes.base + index;
    } else {
        fault->inListing = true;
        fault->position = index < stream.size ? input.listing.positions[index] : input.listing.next;
    }
    return false;
}

// The in-place margin: the fewest bytes by which the stream, placed at
// the end of the area it unpacks into, must stick out past that area's
// end so that no byte is written over before it is read. Each token is
// read whole before its bytes are written, and the end marker is read
// after the last write, so after every token (and at the end) what was
// written must stay at or below what has been read. Only a marker moves
// `ahead`: a literal is one byte read and one written.
struct Margin {
    long long ahead;  // written less read, after the last token
    long long worst;  // the largest `ahead` so far
};

static void Follow(Margin* margin, long long change)
{
    margin->ahead += change;
    if (margin->ahead > margin->worst)
        margin->worst = margin->ahead;
}

// The margin once the whole stream of `streamSize` bytes, end marker
// included, is followed. `worst` covers the moment the marker is read, as
// only a marker moves `ahead`.
static Count FinalMargin(const Margin& margin, Count streamSize, Count unpackedSize)
{
    return static_cast<Count>(margin.worst + static_cast<long long>(streamSize) -
                              static_cast<long long>(unpackedSize));
}

// Copies the literals at `from`, up to the first marker or `n` bytes, to
// `to`, which has room for `n`. Returns the bytes copied. Bytes past the
// marker, up to `n`, may be written too. Inlined: a call for each stretch
// costs more than a tenth of the work on random bytes.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline size_t CopyLiterals(unsigned char* to, const unsigned char* from, size_t n)
{
    size_t i = 0;
#if ZOREZ_COPY_SSE2
    const __m128i markers = _mm_set1_epi8(static_cast<char>(ControlCode));
    for (; i + 32 <= n; i += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), high);
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, markers))) |
                               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, markers))) << 16;
        if (found != 0)
            return i + static_cast<size_t>(__builtin_ctz(found));
    }
#else
    if (const void* found = memchr(from, ControlCode, n))
        n = static_cast<size_t>(static_cast<const unsigned char*>(found) - from);
    memcpy(to, from, n);
    return n;
#endif
    for (; i < n && from[i] != ControlCode; ++i)
        to[i] = from[i];
    return i;
}

// The decoded bytes on their way to the output, written DecodedSize at
// most at a time, straight to the output's file; a run may store up to
// RunSlack bytes past its end.
const size_t DecodedSize = 1 << 19;
const size_t RunSlack = 16;
static unsigned char Decoded[DecodedSize + RunSlack];

// Writes `count` copies of `value` at `to`, and may write any bytes up to
// RunSlack past them.
static inline void FillRun(unsigned char* to, unsigned char value, size_t count)
{
#if ZOREZ_COPY_SSE2
    // A run is 251 bytes at most: sixteen stores at most, fewer than what
    // a call of memset costs.
    const __m128i run = _mm_set1_epi8(static_cast<char>(value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), run);
    for (size_t k = 16; k < count; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), run);
#else
    memset(to, value, count);
#endif
}

static bool Deliver(size_t* filled, FILE* output, UnpackFault* fault)
{
    if (*filled > 0 && !WriteThrough(output, Decoded, *filled)) {
        *fault = UnpackFault{};
        fault->kind = FaultKind::WriteFailed;
        fault->cause = errno;
        return false;
    }
    *filled = 0;
    return true;
}

// After the end marker: refuses a stream that goes on. The marker may
// close a block, so the input is read past it.
static bool CheckEnd(PackedInput* input, StreamView* stream, UnpackFault* fault)
{
    if (Left(*stream) == 0 && !More(input, stream, fault))
        return false;
    if (Left(*stream) == 0)
        return true;
    UnpackFault after;
    Fault(*input, *stream, stream->used, FaultKind::AfterEnd, &after);
    do {
        after.extra += Left(*stream);
        stream->used = stream->size;
        if (!More(input, stream, fault))
            return false;
    } while (Left(*stream) > 0);
    *fault = after;
    return false;
}

// The stream is taken a stretch at a time, as the packer writes it: the
// literals up to the next marker are copied at once, a run is one
// memset, and the margin moves at each marker in the same pass. A token
// cut by the end of the view is taken again whole once more bytes are
// in; a full block of decoded bytes is written before the next token.
bool Decode(PackedInput* input, FILE* output, Unpacked* result, UnpackFault* fault)
{
    Margin margin = {0, 0};
    *result = Unpacked{0, 0, 0};
    StreamView stream = {input->bytes.block, 0, 0};
    size_t filled = 0;
    Count made = 0, taken = 0;  // bytes written, bytes of the stream used
    if (!More(input, &stream, fault))
        return false;
    for (;;) {
        const unsigned char* const bytes = stream.bytes;
        const size_t size = stream.size;
        size_t at = stream.used;
        // While the view holds any whole token and the block has room for
        // any run: literals up to the next marker, then the escape or run
        // there, with no other check.
        const size_t start = at, before = filled;
        while (size - at >= 4 && DecodedSize - filled > LongestRun) {
            const size_t n = size - at - 3 < DecodedSize - LongestRun - filled
                                 ? size - at - 3
                                 : DecodedSize - LongestRun - filled;
            const size_t copied = CopyLiterals(Decoded + filled, bytes + at, n);
            filled += copied;
            at += copied;
            if (copied == n)
                continue;
            const unsigned char code = bytes[at + 1];
            if (code == 1 || code > LongestRun)
                break;  // the end marker, or no token
            const size_t escape = code == EscapeCode;
            const size_t count = escape ? 1 : code, length = 3 - escape;
            const unsigned char run = bytes[at + 2 - escape];  // the escape's own 00 when it is one
            FillRun(Decoded + filled, escape ? ControlCode : run, count);
            Follow(&margin, static_cast<long long>(count) - static_cast<long long>(length));
            filled += count;
            at += length;
        }
        made += filled - before;
        taken += at - start;
        stream.used = at;
        // The literals before the next marker, as far as there is room.
        const size_t room = DecodedSize - filled;
        const size_t n = size - at < room ? size - at : room;
        const size_t copied = CopyLiterals(Decoded + filled, bytes + at, n);
        filled += copied;
        at += copied;
        stream.used = at;
        made += copied;
        taken += copied;
        if (copied == room && at < size && bytes[at] != ControlCode) {
            if (!Deliver(&filled, output, fault))
                return false;
            continue;
        }
        // A marker at `at`, or the end of the view. Escapes and runs take
        // one road, so that their mix costs no guesses.
        const size_t left = size - at;
        const unsigned char code = left >= 2 ? bytes[at + 1] : EscapeCode;
        if (code == EndCode && left >= 4) {
            if (bytes[at + 2] != ControlCode || bytes[at + 3] != EndCode) {
                Fault(*input, stream, at, FaultKind::BadToken, fault);
                fault->code = code;
                return false;
            }
            stream.used = at + 4;
            taken += 4;
            break;
        }
        if (code == 1 || (code > LongestRun && code != EndCode)) {
            Fault(*input, stream, at, FaultKind::BadToken, fault);
            fault->code = code;
            return false;
        }
        const size_t escape = code == EscapeCode;
        const size_t length = 3 - escape;
        if (left < length || code == EndCode) {
            // The token (or the end marker) is cut short: more bytes.
            if (!More(input, &stream, fault))
                return false;
            if (Left(stream) == left)
                return Fault(*input, stream, stream.used, FaultKind::NoEndMarker, fault);
            continue;
        }
        const size_t count = escape ? 1 : code;
        const unsigned char run = bytes[at + 2 - escape];  // the escape's own 00 when it is one
        const unsigned char value = escape ? ControlCode : run;
        if (DecodedSize - filled < count && !Deliver(&filled, output, fault))
            return false;
        FillRun(Decoded + filled, value, count);
        filled += count;
        Follow(&margin, static_cast<long long>(count) - static_cast<long long>(length));
        stream.used = at + length;
        made += count;
        taken += length;
    }
    if (!CheckEnd(input, &stream, fault) || !Deliver(&filled, output, fault))
        return false;
    result->size = made;
    result->streamSize = taken;
    result->margin = FinalMargin(margin, result->streamSize, result->size);
    return true;
}
