// SPDX-License-Identifier: Zlib
#include "listing_reader.h"

#include <cstring>

void StartListingReader(ListingReader* reader)
{
    reader->next = Position{1, 1};
    reader->afterCR = false;
    reader->isAsm = false;
}

static bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsListingText(unsigned char c)
{
    return IsBlank(c) || (c >= 0x20 && c <= 0x7E);
}

static int HexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes `n` bytes of text that stand on one line.
static void Step(BlockInput* input, ListingReader* reader, size_t n)
{
    input->at += n;
    reader->next.column += n;
}

// Reads one value, "0x41" or "#0x41", ending at a blank, a comma or the
// end of the file, into values[*count]. Returns false with the fault
// filled in for anything else.
static bool ReadValue(BlockInput* input, ListingReader* reader, size_t* count, UnpackFault* fault)
{
    const size_t hash = input->block[input->at] == '#' ? 1 : 0;
    NeedBytes(input, hash + 5);
    const unsigned char* at = input->block + input->at + hash;
    const size_t left = BytesLeft(*input) - hash;
    const bool isValue = left >= 4 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
                         HexDigit(at[2]) >= 0 && HexDigit(at[3]) >= 0 &&
                         (left == 4 || IsBlank(at[4]) || at[4] == ',');
    if (input->failed) {
        NoteReadFault(*input, fault);
        return false;
    }
    if (!isValue) {
        *fault = UnpackFault{};
        fault->kind = FaultKind::NoValue;
        fault->inListing = true;
        fault->position = reader->next;
        return false;
    }
    reader->isAsm = reader->isAsm || hash;
    reader->values[*count] = static_cast<unsigned char>(HexDigit(at[2]) * 16 + HexDigit(at[3]));
    reader->positions[(*count)++] = reader->next;
    Step(input, reader, hash + 4);
    return true;
}

bool ReadListingValues(BlockInput* input, ListingReader* reader, size_t used, size_t* count,
                       UnpackFault* fault)
{
    size_t held = *count - used;
    memmove(reader->values, reader->values + used, held);
    memmove(reader->positions, reader->positions + used, held * sizeof *reader->positions);
    *count = held;
    while (held < ListingValues && NeedBytes(input, 1)) {
        const unsigned char c = input->block[input->at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' || !reader->afterCR)  // the LF of a CR LF ends no line of its own
                reader->next = Position{reader->next.line + 1, 1};
            reader->afterCR = c == '\r';
            input->at += 1;
            continue;
        }
        reader->afterCR = false;
        if (c == ' ' || c == '\t' || c == ',') {
            Step(input, reader, 1);
        } else if (NeedBytes(input, 3) && memcmp(input->block + input->at, ".db", 3) == 0) {
            reader->isAsm = true;
            Step(input, reader, 3);
        } else if (!ReadValue(input, reader, &held, fault)) {
            *count = held;
            return false;
        }
    }
    *count = held;
    if (input->failed) {
        NoteReadFault(*input, fault);
        return false;
    }
    return true;
}
