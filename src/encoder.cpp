#include "encoder.h"

#include "listing.h"
#include "zorez.h"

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
    int32_t j = 1;
    while (j < limit && data[i + j] == value)
        ++j;
    return j;
}

bool EncodeRange(const unsigned char* data, int32_t length, int32_t start,
                 int32_t end, FILE* out)
{
    if (!RangeInsideData(length, start, end))
        return false;
    int32_t i = start;
    while (i < end) {
        const int32_t run = RunLength(data, length, i);
        if (run >= 2) {
            WriteRun(run, data[i], out);
            i += run;
        } else if (data[i] == ControlCode) {
            WriteEscape(out);
            ++i;
        } else {
            WriteLiteral(data[i], out);
            ++i;
        }
    }
    return true;
}

void WriteLiteral(int value, FILE* out)
{
    if (format == FormatBinary)
        WriteToFile(value, out);
    else
        WriteLiteralASM(value, out);
}

void WriteRun(int count, int value, FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(count, out);
        WriteToFile(value, out);
    } else {
        WriteRunASM(count, value, out);
    }
}

void WriteEscape(FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(0x00, out);
    } else {
        WriteEscapeASM(out);
    }
}

void WriteEndMarker(FILE* out)
{
    if (format == FormatBinary) {
        WriteToFile(ControlCode, out);
        WriteToFile(0xFF, out);
        WriteToFile(ControlCode, out);
        WriteToFile(0xFF, out);
    } else {
        WriteEndMarkerASM(out);
    }
}
