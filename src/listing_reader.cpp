// SPDX-License-Identifier: Zlib
#include "listing_reader.h"

#include <cstdint>
#include <cstring>

void StartListingReader(ListingReader* reader)
{
    reader->next = Position{1, 1};
    reader->afterCR = false;
    reader->isAsm = false;
}

// What each byte of text is to the reader.
enum ByteKind : unsigned char { Junk, Separator, LineFeed, CarriageReturn, Hash, Zero, Dot };

struct Tables {
    unsigned char kind[256];
    signed char hex[256];  // a hex digit's value, or -1
    bool ends[256];        // a byte that may follow a value: a blank or a comma
    bool text[256];        // printable ASCII, blanks and line ends
};

static constexpr int Index(char c)
{
    return static_cast<unsigned char>(c);
}

static constexpr Tables MakeTables()
{
    Tables t{};
    for (int c = 0; c < 256; ++c) {
        t.kind[c] = Junk;
        t.hex[c] = -1;
        t.ends[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
        t.text[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E);
    }
    t.kind[Index(' ')] = t.kind[Index('\t')] = t.kind[Index(',')] = Separator;
    t.kind[Index('\n')] = LineFeed;
    t.kind[Index('\r')] = CarriageReturn;
    t.kind[Index('#')] = Hash;
    t.kind[Index('0')] = Zero;
    t.kind[Index('.')] = Dot;
    for (int c = '0'; c <= '9'; ++c)
        t.hex[c] = static_cast<signed char>(c - '0');
    for (int c = 0; c < 6; ++c)
        t.hex['a' + c] = t.hex['A' + c] = static_cast<signed char>(10 + c);
    return t;
}

static constexpr Tables Table = MakeTables();

bool IsListingText(unsigned char c)
{
    return Table.text[c];
}

// Enough bytes at hand for any item but at the end of the text: a value
// with its '#' and the byte after it.
const size_t Reach = 8;

// The text is walked an item at a time (a separator, a line end, ".db" or
// a value) through the tables; a column is the byte's offset in the file
// less that of its line's first byte, plus 1.
bool ReadListingValues(BlockInput* input, ListingReader* reader, size_t used, size_t* count,
                       UnpackFault* fault)
{
    size_t held = *count - used;
    memmove(reader->values, reader->values + used, held);
    memmove(reader->positions, reader->positions + used, held * sizeof *reader->positions);
    Count line = reader->next.line;
    Count lineStart = input->base + input->at + 1 - reader->next.column;  // in the file
    bool afterCR = reader->afterCR, isAsm = reader->isAsm, ended = false, ok = true;
    const unsigned char* p = input->block + input->at;
    const unsigned char* end = input->block + input->size;
    // The writer's shapes as words of eight bytes, with the bytes that
    // tell them: all but the hex digits and the two after the comma.
    const unsigned char asmBytes[8] = {'#', '0', 'x', 0, 0, ',', 0, 0};
    const unsigned char cBytes[8] = {' ', '0', 'x', 0, 0, ',', 0, 0};
    const unsigned char careBytes[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0};
    uint64_t asmShape, cShape, care;
    memcpy(&asmShape, asmBytes, sizeof asmShape);
    memcpy(&cShape, cBytes, sizeof cShape);
    memcpy(&care, careBytes, sizeof care);
    for (;;) {
        if (static_cast<size_t>(end - p) < Reach && !ended) {
            input->at = static_cast<size_t>(p - input->block);
            if (!RefillBlock(input)) {
                NoteReadFault(*input, fault);
                ok = false;
                break;
            }
            p = input->block;
            end = p + input->size;
            ended = input->size < sizeof input->block;
            continue;
        }
        // Every item but a fault, while the block holds enough bytes for
        // any: the writer's own shapes first, many at a time.
        const unsigned char* const before = p;
        Count bias = input->base + 1 - lineStart;  // a column less the byte's index
        while (static_cast<size_t>(end - p) >= Reach && held < ListingValues) {
            // "#0x41," and " 0x41,", six bytes each, as long as they go on.
            if (*p == '#' || *p == ' ') {
                const uint64_t pattern = *p == '#' ? asmShape : cShape;
                const size_t room = ListingValues - held;
                const size_t fit = (static_cast<size_t>(end - p) - Reach) / 6 + 1;
                const size_t most = fit < room ? fit : room;
                const unsigned char* const first = p;
                Count column = static_cast<Count>(p - input->block) + (*p == ' ') + bias;
                for (size_t k = 0; k < most; ++k, p += 6, column += 6) {
                    uint64_t word;
                    memcpy(&word, p, sizeof word);
                    const int high = Table.hex[p[3]], low = Table.hex[p[4]];
                    if ((word & care) != pattern || (high | low) < 0)
                        break;
                    reader->values[held] = static_cast<unsigned char>(high * 16 + low);
                    reader->positions[held++] = Position{line, column};
                }
                if (p != first) {
                    isAsm = isAsm || *first == '#';
                    afterCR = false;
                    continue;
                }
            }
            const unsigned char c = *p;
            const ByteKind kind = static_cast<ByteKind>(Table.kind[c]);
            if (kind == Separator) {
                ++p;
                afterCR = false;
                continue;
            }
            if (kind == LineFeed || kind == CarriageReturn) {
                if (kind == CarriageReturn || !afterCR)  // the LF of a CR LF ends no line of its own
                    ++line;
                afterCR = kind == CarriageReturn;
                lineStart = input->base + static_cast<size_t>(p - input->block) + 1;
                bias = input->base + 1 - lineStart;
                ++p;
                continue;
            }
            if (kind == Dot && p[1] == 'd' && p[2] == 'b') {
                isAsm = true;
                afterCR = false;
                p += 3;
                continue;
            }
            const unsigned char* q = p + (c == '#');
            if ((c != '#' && c != '0') || q[0] != '0' || (q[1] | 0x20) != 'x' ||
                (Table.hex[q[2]] | Table.hex[q[3]]) < 0 || !Table.ends[q[4]])
                break;
            isAsm = isAsm || c == '#';
            afterCR = false;
            reader->values[held] = static_cast<unsigned char>(Table.hex[q[2]] * 16 + Table.hex[q[3]]);
            reader->positions[held++] = Position{line, static_cast<Count>(p - input->block) + bias};
            p = q + 4 + (q[4] == ',');
        }
        if (p != before)
            continue;
        // Near the end of the text, and at a fault: an item at a time.
        if (p == end || held == ListingValues)
            break;
        const unsigned char c = *p;
        const ByteKind kind = static_cast<ByteKind>(Table.kind[c]);
        if (kind == Separator) {
            ++p;
            afterCR = false;
            continue;
        }
        if (kind == LineFeed || kind == CarriageReturn) {
            if (kind == CarriageReturn || !afterCR)  // the LF of a CR LF ends no line of its own
                ++line;
            afterCR = kind == CarriageReturn;
            lineStart = input->base + static_cast<size_t>(p - input->block) + 1;
            ++p;
            continue;
        }
        afterCR = false;
        const Position here = {line, input->base + static_cast<size_t>(p - input->block) + 1 - lineStart};
        if (kind == Dot && end - p >= 3 && p[1] == 'd' && p[2] == 'b') {
            isAsm = true;
            p += 3;
            continue;
        }
        const unsigned char* q = p + (kind == Hash);
        const size_t left = static_cast<size_t>(end - q);
        if ((kind == Hash || kind == Zero) && left >= 4 && q[0] == '0' && (q[1] | 0x20) == 'x' &&
            (Table.hex[q[2]] | Table.hex[q[3]]) >= 0 && (left == 4 || Table.ends[q[4]])) {
            isAsm = isAsm || kind == Hash;
            reader->values[held] = static_cast<unsigned char>(Table.hex[q[2]] * 16 + Table.hex[q[3]]);
            reader->positions[held++] = here;
            p = q + 4;
            continue;
        }
        *fault = UnpackFault{};
        fault->kind = FaultKind::NoValue;
        fault->inListing = true;
        fault->position = here;
        ok = false;
        break;
    }
    input->at = static_cast<size_t>(p - input->block);
    reader->next = Position{line, input->base + input->at + 1 - lineStart};
    reader->afterCR = afterCR;
    reader->isAsm = isAsm;
    *count = held;
    return ok;
}
