// SPDX-License-Identifier: Zlib
#include "sink.h"

unsigned char format = FormatAsm;
char NumCar = Numeric;
signed char cpt = 0;
unsigned char flag = 0;

void SetExportMode(int modeArgument)
{
    format = static_cast<unsigned char>(modeArgument & 0xFF);
    if (format != FormatAsm && format != FormatC && format != FormatBinary)
        format = FormatAsm;
    NumCar = format == FormatC ? ' ' : Numeric;
    cpt = 0;
    flag = 0;
}

// The program has one thread: the stream needs no locking.
#if defined(_WIN32)
#define PutByte _putc_nolock
#define PutBytes fwrite  // msvcrt.dll has no _fwrite_nolock
#elif defined(__GLIBC__)
#define PutByte putc_unlocked
#define PutBytes fwrite_unlocked
#else
#define PutByte putc_unlocked
#define PutBytes fwrite
#endif

// The bytes handed to the output: the report's size of it, whatever it
// is (a file, a FIFO, a descriptor the program shares).
static long long Written = 0;

long long BytesWritten()
{
    return Written;
}

void WriteToFile(int value, FILE* out)
{
    PutByte(value & 0xFF, out);
    ++Written;
    flag = 1;
}

void WriteBytesToFile(const void* bytes, size_t count, FILE* out)
{
    // A call of fwrite costs about as much as a few dozen single bytes.
    const size_t shortStretch = 24;
    if (count == 0)
        return;
    if (count <= shortStretch) {
        const unsigned char* byte = static_cast<const unsigned char*>(bytes);
        for (size_t k = 0; k < count; ++k)
            PutByte(byte[k], out);
    } else {
        PutBytes(bytes, 1, count, out);
    }
    Written += static_cast<long long>(count);
    flag = 1;
}
