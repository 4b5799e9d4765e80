#include "listing.h"

#include "encoder.h"
#include "zorez.h"

static const int ValuesPerLine = 16;

// "0x00" to "0xff", four characters each, in value order.
struct HexTable {
    char text[256][4];
};

static HexTable MakeHexTable()
{
    static const char digits[] = "0123456789abcdef";
    HexTable table = {};
    for (int v = 0; v < 256; ++v) {
        table.text[v][0] = '0';
        table.text[v][1] = 'x';
        table.text[v][2] = digits[v >> 4];
        table.text[v][3] = digits[v & 15];
    }
    return table;
}

static const HexTable Hex = MakeHexTable();

void WriteToFileASM(int value, FILE* out)
{
    fwrite(Hex.text[value & 0xFF], 1, 4, out);
    flag = 1;
}

static bool LineFullOrEmpty()
{
    return cpt == 0 || cpt >= ValuesPerLine;
}

// Ends the current line (in C mode with the comma that separates it from
// the next, once anything has been written) and opens a new one.
static void BreakLine(FILE* out)
{
    if (format == FormatC && flag == 1)
        WriteToFile(',', out);
    WriteToFile('\n', out);
    if (format == FormatAsm)
        for (char c : AsmTxt)
            WriteToFile(c, out);
    cpt = 0;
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

void WriteLiteralASM(int value, FILE* out)
{
    OpenToken(out);
    WriteToFileASM(value, out);
    CloseToken(out);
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
