// SPDX-License-Identifier: Zlib
// zorez-unpack's listing reader over any text: it must stay inside its
// buffers, every value it returns must stand in the text at the place it
// gives, as "0x41" or "#0x41" with the same two hex digits, the places in
// the order of the text, and a refusal must name the place, after the
// last value, of text that is neither a value nor a separator.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "listing_reader.h"

namespace {

BlockInput input;
ListingReader reader;

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The offset at which each line starts: a line ends at LF, at CR, or at
// CR LF taken as one.
std::vector<size_t> LineStarts(const uint8_t* text, size_t size)
{
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

// The offset of `at` in the text; aborts unless it lies in the text, at
// or after `from`, on a line of the text.
size_t OffsetOf(size_t size, const std::vector<size_t>& starts, Position at, size_t from)
{
    if (at.line < 1 || at.line > starts.size() || at.column < 1)
        abort();
    const size_t offset = starts[at.line - 1] + at.column - 1;
    if (offset < from || offset >= size)
        abort();
    if (at.line < starts.size() && offset >= starts[at.line])
        abort();
    return offset;
}

// Returns true when a value, "0x41" or "#0x41", starts at `offset` and
// ends at a blank, a comma or the end of the text.
bool IsValueAt(const uint8_t* text, size_t size, size_t offset)
{
    if (text[offset] == '#')
        ++offset;
    if (offset + 4 > size || text[offset] != '0' || (text[offset + 1] != 'x' && text[offset + 1] != 'X') ||
        HexValue(text[offset + 2]) < 0 || HexValue(text[offset + 3]) < 0)
        return false;
    const unsigned char after = offset + 4 < size ? text[offset + 4] : ' ';
    return after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == ',';
}

// Aborts unless `value` is written at `at` in the text, at or after `from`.
size_t CheckValue(const uint8_t* text, size_t size, const std::vector<size_t>& starts, Position at,
                  unsigned char value, size_t from)
{
    size_t offset = OffsetOf(size, starts, at, from);
    if (!IsValueAt(text, size, offset))
        abort();
    if (text[offset] == '#')
        ++offset;
    if (offset + 4 > size || text[offset] != '0' || (text[offset + 1] != 'x' && text[offset + 1] != 'X'))
        abort();
    const int high = HexValue(text[offset + 2]), low = HexValue(text[offset + 3]);
    if (high < 0 || low < 0 || high * 16 + low != value)
        abort();
    return offset + 4;
}

// Aborts unless `fault` is the refusal of text at or after `from` that is
// neither a separator, ".db", nor a value.
void CheckRefusal(const uint8_t* text, size_t size, const std::vector<size_t>& starts,
                  const UnpackFault& fault, size_t from)
{
    if (fault.kind != FaultKind::NoValue || !fault.inListing)
        abort();
    const size_t offset = OffsetOf(size, starts, fault.position, from);
    const unsigned char c = text[offset];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || IsValueAt(text, size, offset) ||
        (offset + 3 <= size && memcmp(text + offset, ".db", 3) == 0))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* text, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(text), size, "rb");
    if (!file)
        abort();
    const std::vector<size_t> starts = LineStarts(text, size);
    StartBlockInput(&input, file, "fuzz");
    StartListingReader(&reader);
    size_t count = 0, from = 0;
    bool read;
    do {
        UnpackFault fault;
        fault.kind = FaultKind::None;
        read = ReadListingValues(&input, &reader, count, &count, &fault);
        if (count > ListingValues)
            abort();
        for (size_t i = 0; i < count; ++i)
            from = CheckValue(text, size, starts, reader.positions[i], reader.values[i], from);
        if (read && fault.kind != FaultKind::None)
            abort();
        if (!read)
            CheckRefusal(text, size, starts, fault, from);
    } while (read && count > 0);
    fclose(file);
    return 0;
}
