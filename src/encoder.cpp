// SPDX-License-Identifier: Zlib
#include "encoder.h"

#include <cstring>

// The scan for literals uses SSE2 where the compiler offers it;
// ZOREZ_PORTABLE_SCAN asks for the portable scan everywhere.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(ZOREZ_PORTABLE_SCAN)
#define ZOREZ_SCAN_SSE2 1
#include <emmintrin.h>
#endif

#include "listing.h"
#include "sink.h"
#include "stream.h"

// Runs are measured (and, without SSE2, literals found) eight bytes at a
// time: a word of data loaded whole, compared with a word of eight copies
// of one byte.
static const uint64_t EveryByte = 0x0101010101010101ULL;

static uint64_t LoadWord(const unsigned char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

bool RangeInsideData(int32_t length, int32_t start, int32_t end)
{
    return start >= end || (start >= 0 && end <= length);
}

// Returns how many bytes equal to data[i] stand from i on, at most
// LongestRun; i must lie inside the data.
static int32_t RunLength(const unsigned char* data, int32_t length, int32_t i)
{
    const int32_t limit = length - i < LongestRun ? length - i : LongestRun;
    const unsigned char value = data[i];
    const uint64_t copies = EveryByte * value;
    const unsigned char* const from = data + i;
    int32_t j = 1;
    while (j + 32 <= limit &&
           ((LoadWord(from + j) ^ copies) | (LoadWord(from + j + 8) ^ copies) |
            (LoadWord(from + j + 16) ^ copies) | (LoadWord(from + j + 24) ^ copies)) == 0)
        j += 32;
    while (j + 8 <= limit && LoadWord(from + j) == copies)
        j += 8;
    while (j < limit && from[j] == value)
        ++j;
    return j;
}

// True when a literal stands at i: neither the marker byte nor the start
// of a run.
static bool IsLiteralAt(const unsigned char* data, int32_t length, int32_t i)
{
    return data[i] != ControlCode && (i + 1 >= length || data[i + 1] != data[i]);
}

#if ZOREZ_SCAN_SSE2
// Returns the first position from i on at which the scan of whole blocks
// stops: a position, before end, at which no literal stands, or the first
// position it did not look at. Thirty-two positions at a time: a byte
// stops the literals where it equals its successor or is the marker.
static int32_t SkipLiteralBlocks(const unsigned char* data, int32_t length,
                                 int32_t i, int32_t end)
{
    const __m128i markers = _mm_set1_epi8(static_cast<char>(ControlCode));
    // thirty-two positions need thirty-three loadable bytes
    const int32_t lastBlock = end - 32 < length - 33 ? end - 32 : length - 33;
    while (i <= lastBlock) {
        const unsigned char* const at = data + i;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i lowNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const __m128i highNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 17));
        const uint32_t lowStops = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(low, lowNext), _mm_cmpeq_epi8(low, markers))));
        const uint32_t highStops = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(high, highNext), _mm_cmpeq_epi8(high, markers))));
        const uint32_t stops = lowStops | highStops << 16;
        if (stops != 0)
            return i + __builtin_ctz(stops);
        i += 32;
    }
    return i;
}
#else
// Non-zero when some byte of `word` is zero. The lowest byte flagged is
// always a zero byte; bytes above it may be flagged wrongly.
static uint64_t ZeroBytes(uint64_t word)
{
    return (word - EveryByte) & ~word & (EveryByte << 7);
}

// The position in memory order of the first byte that `flags`, a
// non-zero result of ZeroBytes(), marks; or 0 where that order is not
// known to the compiler, which the callers follow with a byte-wise look.
static int32_t FirstFlaggedByte(uint64_t flags)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_ctzll(flags) >> 3;
#else
    (void)flags;
    return 0;
#endif
}

// The same, eight positions at a time in a word.
static int32_t SkipLiteralBlocks(const unsigned char* data, int32_t length,
                                 int32_t i, int32_t end)
{
    // A word of eight positions holds only literals when no byte equals
    // its successor and none is the marker; nine bytes must be loadable.
    const uint64_t markers = EveryByte * ControlCode;
    const int32_t lastWord = end - 8 < length - 9 ? end - 8 : length - 9;
    while (i <= lastWord) {
        const uint64_t here = LoadWord(data + i);
        const uint64_t next = LoadWord(data + i + 1);
        const uint64_t stops = ZeroBytes(here ^ next) | ZeroBytes(here ^ markers);
        if (stops != 0)
            return i + FirstFlaggedByte(stops);
        i += 8;
    }
    return i;
}
#endif

// Returns the first position from i on, and before end, at which no
// literal stands, or end.
static int32_t LiteralsEnd(const unsigned char* data, int32_t length,
                           int32_t i, int32_t end)
{
    i = SkipLiteralBlocks(data, length, i, end);
    while (i < end && IsLiteralAt(data, length, i))
        ++i;
    return i;
}

// The token writers of the export mode in `format`. A stretch of literals
// is written as its literals one after the other would be; none of its
// bytes may be the marker.
static void WriteLiterals(const unsigned char* bytes, size_t count, FILE* out)
{
    if (format == FormatBinary)
        WriteBytesToFile(bytes, count, out);
    else
        WriteLiteralsASM(bytes, count, out);
}

static void WriteRun(int count, int value, FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(count, out);
        WriteToFile(value, out);
    } else {
        WriteRunASM(count, value, out);
    }
}

static void WriteEscape(FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(EscapeCode, out);
    } else {
        WriteEscapeASM(out);
    }
}

bool EncodeRange(const unsigned char* data, int32_t length, int32_t start,
                 int32_t end, FILE* out)
{
    if (!RangeInsideData(length, start, end))
        return false;
    int32_t i = start;
    while (i < end) {
        const int32_t literals = LiteralsEnd(data, length, i, end) - i;
        if (literals > 0) {
            WriteLiterals(data + i, literals, out);
            i += literals;
            continue;
        }
        const int32_t run = RunLength(data, length, i);
        if (run >= 2) {
            WriteRun(run, data[i], out);
            i += run;
        } else {
            WriteEscape(out);
            ++i;
        }
    }
    if (format != FormatBinary)
        FlushListing(out);
    return true;
}

void WriteEndMarker(FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(EndCode, out);
        WriteToFile(ControlCode, out);
        WriteToFile(EndCode, out);
    } else {
        WriteEndMarkerASM(out);
    }
}
