// SPDX-License-Identifier: Zlib
#include "listing.h"

#include <cstring>

#include "sink.h"
#include "stream.h"

static const int ValuesPerLine = 16;
static const size_t ValueText = 1 + 4 + 1;  // prefix, value, separator

// "0x00," to "0xff," in value order, each padded to eight characters so
// that one fixed-size copy writes a value with its separator.
struct HexTable {
    char text[256][8];
};

static HexTable MakeHexTable()
{
    static const char digits[] = "0123456789abcdef";
    HexTable table = {};
    for (int v = 0; v < 256; ++v) {
        char* entry = table.text[v];
        entry[0] = '0';
        entry[1] = 'x';
        entry[2] = digits[v >> 4];
        entry[3] = digits[v & 15];
        entry[4] = ',';
    }
    return table;
}

static const HexTable Hex = MakeHexTable();

// "#0x00," to "#0xff," (or with the C prefix), padded to eight characters
// like the plain table; made again whenever the prefix changes.
static char PrefixedHex[256][8];
static char PrefixedHexPrefix = '\0';

static void PrefixTable(char prefix)
{
    if (PrefixedHexPrefix == prefix && prefix != '\0')
        return;
    for (int v = 0; v < 256; ++v) {
        PrefixedHex[v][0] = prefix;
        memcpy(PrefixedHex[v] + 1, Hex.text[v], sizeof PrefixedHex[v] - 1);
    }
    PrefixedHexPrefix = prefix;
}

// The listing's text is built in one block and handed to the stream whole
// when the block fills, at the end of a range and after the end marker: a
// value costs a load and a store instead of a call of the stream for each
// character. The block is far larger than the stream's own buffer, so that
// the stream passes most of it straight on instead of copying it once more.
static char Text[1 << 20];
static size_t TextUsed = 0;

// The longest line break: ",\n" in C mode, "\n.db " in ASM mode.
static const size_t LongestLineBreak = 1 + sizeof AsmTxt;

// The most text one writer puts at a time: a line break and a whole line
// of values, with the table's padding after the last.
static const size_t LongestPiece =
    LongestLineBreak + ValuesPerLine * ValueText + sizeof PrefixedHex[0];

// Returns where the next text goes, with room for LongestPiece characters;
// hands the text so far to `out` first when the block has less room.
static char* TextRoom(FILE* out)
{
    PrefixTable(NumCar);
    if (TextUsed > sizeof Text - LongestPiece)
        FlushListing(out);
    return Text + TextUsed;
}

// Keeps the text put since TextRoom(), up to `end`.
static void TextPut(char* end)
{
    TextUsed = static_cast<size_t>(end - Text);
    flag = 1;
}

void FlushListing(FILE* out)
{
    WriteBytesToFile(Text, TextUsed, out);
    TextUsed = 0;
}

void WriteToFileASM(int value, FILE* out)
{
    char* text = TextRoom(out);
    memcpy(text, Hex.text[value & 0xFF], sizeof Hex.text[0]);
    TextPut(text + 4);
}

// Puts the prefix and the value; returns the end of what it put.
static char* PutValue(char* text, int value)
{
    memcpy(text, PrefixedHex[value & 0xFF], sizeof PrefixedHex[0]);
    return text + ValueText - 1;
}

// Puts the text that ends the current line (in C mode with the comma that
// separates it from the next, once anything has been written) and opens a
// new one; returns the end of what it put.
static char* PutLineBreak(char* text)
{
    if (format == FormatC && flag == 1)
        *text++ = ',';
    *text++ = '\n';
    flag = 1;
    if (format == FormatAsm) {
        memcpy(text, AsmTxt, sizeof AsmTxt);
        text += sizeof AsmTxt;
    }
    cpt = 0;
    return text;
}

// A line break when the line is full or nothing is on it yet.
static char* PutLineCheck(char* text)
{
    return cpt == 0 || cpt >= ValuesPerLine ? PutLineBreak(text) : text;
}

void checkline(FILE* out)
{
    TextPut(PutLineCheck(TextRoom(out)));
}

// A token's first value: a new line if needed, then the value.
static char* PutFirstValue(char* text, int value)
{
    text = PutLineCheck(text);
    ++cpt;
    return PutValue(text, value);
}

// A further value on the same line: separator and value.
static char* PutSeparatedValue(char* text, int value)
{
    *text++ = ',';
    return PutValue(text, value);
}

// After a token's last value: a separator, unless the line is full.
static char* PutTokenEnd(char* text)
{
    if (cpt >= ValuesPerLine) {
        cpt = 0;
        return text;
    }
    *text++ = ',';
    return text;
}

// Puts sixteen values with their separators: a whole line, spelled out
// so that each value costs a load and a store.
static void PutLineOfValues(char* text, const unsigned char* bytes)
{
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
    for (int v = 0; v < ValuesPerLine; ++v)
        memcpy(text + v * ValueText, PrefixedHex[bytes[v]], sizeof PrefixedHex[0]);
}

// Each literal is opened, written and closed as a token of its own would
// be, a line at a time: the hot path of the text modes.
void WriteLiteralsASM(const unsigned char* bytes, size_t count, FILE* out)
{
    size_t k = 0;
    while (k < count) {
        char* text = PutLineCheck(TextRoom(out));
        const size_t room = static_cast<size_t>(ValuesPerLine - cpt);
        const size_t n = count - k < room ? count - k : room;
        if (n == ValuesPerLine) {
            PutLineOfValues(text, bytes + k);
        } else {
            for (size_t v = 0; v < n; ++v)
                memcpy(text + v * ValueText, PrefixedHex[bytes[k + v]], sizeof PrefixedHex[0]);
        }
        text += n * ValueText;
        k += n;
        cpt = static_cast<signed char>(cpt + n);
        if (cpt == ValuesPerLine) {
            --text;  // a full line keeps no separator
            cpt = 0;
        }
        TextPut(text);
    }
}

// The pair 80 00 never splits across lines, so no line check between.
void WriteEscapeASM(FILE* out)
{
    char* text = PutFirstValue(TextRoom(out), ControlCode);
    ++cpt;
    text = PutSeparatedValue(text, EscapeCode);
    TextPut(PutTokenEnd(text));
}

// A run token's count or value: the line may break before it, and the
// first value of a new line has no comma before it.
static void WriteRunValue(int value, FILE* out)
{
    checkline(out);
    ++cpt;
    char* text = TextRoom(out);
    if (cpt > 1)
        *text++ = ',';
    *text++ = NumCar;
    TextPut(text);
    WriteToFileASM(value, out);
}

// The three values may split across lines after the first or second.
void WriteRunASM(int count, int value, FILE* out)
{
    TextPut(PutFirstValue(TextRoom(out), ControlCode));
    WriteRunValue(count, out);
    WriteRunValue(value, out);
    TextPut(PutTokenEnd(TextRoom(out)));
}

// The four values go onto the current line unless it is full or empty;
// no separator or line end follows the last. The listing ends here, so its
// text goes to the stream.
void WriteEndMarkerASM(FILE* out)
{
    char* text = PutLineCheck(TextRoom(out));
    text = PutValue(text, ControlCode);
    text = PutSeparatedValue(text, EndCode);
    text = PutSeparatedValue(text, ControlCode);
    text = PutSeparatedValue(text, EndCode);
    TextPut(text);
    FlushListing(out);
}
