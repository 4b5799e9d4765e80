#include "listing.h"

#include <cstring>

#include "encoder.h"
#include "zorez.h"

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

void WriteToFileASM(int value, FILE* out)
{
    WriteBytesToFile(Hex.text[value & 0xFF], 4, out);
}

static bool LineFullOrEmpty()
{
    return cpt == 0 || cpt >= ValuesPerLine;
}

// The longest line break: ",\n" in C mode, "\n.db " in ASM mode.
static const size_t LongestLineBreak = 1 + sizeof AsmTxt;

// Puts the text that ends the current line (in C mode with the comma that
// separates it from the next, once anything has been written) and opens a
// new one at `text`; returns the end of what it put there.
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

static void BreakLine(FILE* out)
{
    char text[LongestLineBreak];
    WriteBytesToFile(text, static_cast<size_t>(PutLineBreak(text) - text), out);
}

void checkline(FILE* out)
{
    if (LineFullOrEmpty())
        BreakLine(out);
}

// Before a token's first value: a new line if needed, then the prefix.
static void OpenToken(FILE* out)
{
    checkline(out);
    ++cpt;
    WriteToFile(NumCar, out);
}

// After a token's last value: a separator, unless the line is full.
static void CloseToken(FILE* out)
{
    if (cpt >= ValuesPerLine)
        cpt = 0;
    else
        WriteToFile(',', out);
}

// A further value on the same line: separator, prefix, value.
static void WriteSeparatedValue(int value, FILE* out)
{
    WriteToFile(',', out);
    WriteToFile(NumCar, out);
    WriteToFileASM(value, out);
}

// Each literal is opened, written and closed as a token of its own would
// be, into a block of text that goes out whole: the hot path of the text
// modes, which fills a line at a time and keeps the line count local.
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

// Puts sixteen values with their separators at `text`: a whole line,
// spelled out so that each value costs a load and a store.
static void PutLineOfValues(char* text, const unsigned char* bytes)
{
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
    for (int v = 0; v < ValuesPerLine; ++v)
        memcpy(text + v * ValueText, PrefixedHex[bytes[v]], sizeof PrefixedHex[0]);
}

// Larger than the output stream's own buffer, so that the stream passes
// full blocks straight on instead of copying them once more.
static char LiteralText[1 << 18];

void WriteLiteralsASM(const unsigned char* bytes, size_t count, FILE* out)
{
    char* const text = LiteralText;
    // Room for a line break and a full line, and the table's padding.
    char* const last = text + sizeof LiteralText - LongestLineBreak -
                       ValuesPerLine * ValueText - sizeof PrefixedHex[0];
    PrefixTable(NumCar);
    char* end = text;
    int onLine = cpt;
    size_t k = 0;
    while (k < count) {
        if (onLine == 0 || onLine >= ValuesPerLine) {
            end = PutLineBreak(end);
            onLine = 0;
        }
        const size_t room = static_cast<size_t>(ValuesPerLine - onLine);
        const size_t n = count - k < room ? count - k : room;
        if (n == ValuesPerLine) {
            PutLineOfValues(end, bytes + k);
            end += ValuesPerLine * ValueText;
        } else {
            for (size_t v = 0; v < n; ++v)
                memcpy(end + v * ValueText, PrefixedHex[bytes[k + v]], sizeof PrefixedHex[0]);
            end += n * ValueText;
        }
        k += n;
        onLine += static_cast<int>(n);
        if (onLine == ValuesPerLine) {
            --end;  // a full line keeps no separator
            onLine = 0;
        }
        if (end > last) {
            WriteBytesToFile(text, static_cast<size_t>(end - text), out);
            end = text;
        }
    }
    cpt = static_cast<signed char>(onLine);
    WriteBytesToFile(text, static_cast<size_t>(end - text), out);
}

// The pair 80 00 never splits across lines, so no line check between.
void WriteEscapeASM(FILE* out)
{
    OpenToken(out);
    WriteToFileASM(ControlCode, out);
    ++cpt;
    WriteSeparatedValue(0x00, out);
    CloseToken(out);
}

// A run token's values may split across lines after the first or second;
// the first value of a new line has no comma before it.
static void WriteRunValue(int value, FILE* out)
{
    checkline(out);
    ++cpt;
    if (cpt > 1)
        WriteToFile(',', out);
    WriteToFile(NumCar, out);
    WriteToFileASM(value, out);
}

void WriteRunASM(int count, int value, FILE* out)
{
    OpenToken(out);
    WriteToFileASM(ControlCode, out);
    WriteRunValue(count, out);
    WriteRunValue(value, out);
    CloseToken(out);
}

// The four values go onto the current line unless it is full or empty;
// no separator or line end follows the last.
void WriteEndMarkerASM(FILE* out)
{
    checkline(out);
    WriteToFile(NumCar, out);
    WriteToFileASM(ControlCode, out);
    WriteSeparatedValue(0xFF, out);
    WriteSeparatedValue(ControlCode, out);
    WriteSeparatedValue(0xFF, out);
}
