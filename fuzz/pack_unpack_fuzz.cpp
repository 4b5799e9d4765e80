// SPDX-License-Identifier: Zlib
// Pack any bytes over any range, then unpack: the stream must unpack to
// the range and what a run carried past it, and a range reaching outside
// the data must be refused with nothing written.
//
// Input: 4 bytes start, 4 bytes end (little-endian, signed), then data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoder.h"
#include "sink.h"
#include "zorez_depack.h"

static int32_t Offset(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[i];
    // Mostly near the data, sometimes anywhere.
    const int32_t offset = static_cast<int32_t>(value);
    return (value >> 31) ? offset : offset % 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 8)
        return 0;
    const int32_t start = Offset(input), end = Offset(input + 4);
    const int32_t length = static_cast<int32_t>(size - 8);
    // An exact copy, so that a read past the data is caught.
    unsigned char* data = static_cast<unsigned char*>(malloc(size - 8 ? size - 8 : 1));
    memcpy(data, input + 8, size - 8);

    char* stream = nullptr;
    size_t streamSize = 0;
    FILE* out = open_memstream(&stream, &streamSize);
    SetExportMode(3);
    const bool encoded = EncodeRange(data, length, start, end, out);
    if (encoded)
        WriteEndMarker(out);
    fclose(out);

    if (encoded != RangeInsideData(length, start, end))
        abort();
    if (!encoded) {
        if (streamSize != 0)
            abort();
    } else {
        const auto* packed = reinterpret_cast<const unsigned char*>(stream);
        size_t read = 0, unpackedSize = 0;
        if (zorez_depack_checked(packed, streamSize, nullptr, 0, &read, &unpackedSize) != ZOREZ_DEPACK_DONE ||
            read != streamSize)
            abort();
        const size_t range = start < end ? static_cast<size_t>(end - start) : 0;
        if (unpackedSize < range || unpackedSize > range + 250)
            abort();
        unsigned char* unpacked = static_cast<unsigned char*>(malloc(unpackedSize + 1));
        size_t written = 0;
        if (zorez_depack_checked(packed, streamSize, unpacked, unpackedSize, &read, &written) !=
                ZOREZ_DEPACK_DONE ||
            written != unpackedSize || (unpackedSize && memcmp(unpacked, data + start, unpackedSize) != 0))
            abort();
        free(unpacked);
    }
    free(stream);
    free(data);
    return 0;
}
