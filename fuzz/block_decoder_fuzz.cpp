// SPDX-License-Identifier: Zlib
// zorez-unpack's block decoder over any bytes taken as a binary stream:
// it must agree with the C depacker, token for token. A whole stream
// unpacks to the same bytes, with the size, stream size and least margin
// a walk of its tokens gives; any other is refused with the fault the C
// depacker meets, at the same offset; what reached the output before a
// fault is a start of what the C depacker writes.
//
// Input: one byte, then the stream. When the byte is F0 or above, the
// stream follows 65472 to 65487 literal bytes, so that its tokens fall
// across the first block read; when it is E0 to EF, it follows 2088 runs
// of 251 bytes and 136 to 151 literal bytes, 524224 to 524239 bytes
// unpacked, so that they fall across the first block written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode.h"
#include "zorez_depack.h"

namespace {

PackedInput packed;

// The least in-place margin of a whole stream, from its definition: laid
// at the end of an area of `size` bytes plus the margin, every token must
// still be there when a depacker, writing from the area's start, reads it.
long long LeastMargin(const unsigned char* stream, size_t length, size_t size)
{
    long long worst = 0, written = 0;
    for (size_t read = 0; read + 1 < length || (read < length && stream[read] != 0x80);) {
        if (written - static_cast<long long>(read) > worst)
            worst = written - static_cast<long long>(read);
        if (stream[read] != 0x80) {
            written += 1, read += 1;
        } else if (stream[read + 1] == 0x00) {
            written += 1, read += 2;
        } else if (stream[read + 1] == 0xFF) {
            break;
        } else {
            written += stream[read + 1], read += 3;
        }
    }
    return worst + static_cast<long long>(length) - static_cast<long long>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> stream;
    if (input[0] >= 0xF0) {
        stream.assign(65472 + (input[0] & 0x0F), 'A');
    } else if (input[0] >= 0xE0) {
        for (int run = 0; run < 2088; ++run)
            stream.insert(stream.end(), {0x80, 251, 'A'});
        stream.insert(stream.end(), 136 + (input[0] & 0x0F), 'A');
    }
    stream.insert(stream.end(), input + 1, input + size);
    if (stream.empty())
        return 0;

    FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    char* out = nullptr;
    size_t outSize = 0;
    FILE* output = open_memstream(&out, &outSize);
    if (!in || !output)
        abort();
    StartBlockInput(&packed.bytes, in, "fuzz");
    StartListingReader(&packed.listing);
    packed.form = PackedForm::Stream;
    Unpacked result;
    UnpackFault fault;
    const bool ok = Decode(&packed, output, &result, &fault);
    fclose(output);
    fclose(in);

    size_t read = 0, length = 0;
    const zorez_depack_result step =
        zorez_depack_checked(stream.data(), stream.size(), nullptr, 0, &read, &length);
    std::vector<unsigned char> expected(length + 1);
    size_t written = 0;
    zorez_depack_checked(stream.data(), stream.size(), expected.data(), length, &read, &written);
    if (outSize > written || (outSize && memcmp(out, expected.data(), outSize) != 0))
        abort();

    if (step == ZOREZ_DEPACK_DONE && read == stream.size()) {
        if (!ok || result.size != written || result.streamSize != read || outSize != written ||
            static_cast<long long>(result.margin) != LeastMargin(stream.data(), read, written))
            abort();
    } else {
        if (ok || fault.inListing)
            abort();
        if (step == ZOREZ_DEPACK_DONE) {
            if (fault.kind != FaultKind::AfterEnd || fault.offset != read ||
                fault.extra != stream.size() - read)
                abort();
        } else if (step == ZOREZ_DEPACK_BAD_TOKEN) {
            if (fault.kind != FaultKind::BadToken || fault.offset != read || fault.code != stream[read + 1])
                abort();
        } else if (fault.kind != FaultKind::NoEndMarker || fault.offset != read) {
            abort();
        }
    }
    free(out);
    return 0;
}
