// SPDX-License-Identifier: Zlib
#include "decode.h"

#include <cerrno>
#include <cstring>

#include "stream.h"
#include "zorez_depack.h"

// The bytes of the stream a block at a time: the file's own bytes in a
// binary stream, the values read from its text in a listing. `used`
// bytes of the block are decoded.
struct StreamView {
    const unsigned char* bytes;
    size_t size, used;
};

static size_t Left(const StreamView& stream)
{
    return stream.size - stream.used;
}

// Keeps the bytes of the view not used yet and adds more behind them;
// adds none at the end of the input. Returns false, with `*fault` filled
// in, when the input cannot be read or a listing holds text that is no
// value.
static bool More(PackedInput* input, StreamView* stream, UnpackFault* fault)
{
    bool read;
    if (input->form == PackedForm::Listing) {
        size_t count = stream->size;
        read = ReadListingValues(&input->bytes, &input->listing, stream->used, &count, fault);
        stream->bytes = input->listing.values;
        stream->size = count;
    } else {
        input->bytes.at = stream->used;
        read = RefillBlock(&input->bytes);
        if (!read)
            NoteReadFault(input->bytes, fault);
        stream->bytes = input->bytes.block;
        stream->size = input->bytes.size;
    }
    stream->used = 0;
    return read;
}

// Returns false with `*fault` a fault of `kind` at the token or byte at
// `index` in the view: its offset in a binary stream, the place of its
// value in a listing. An index at the view's end stands for the end of
// the input.
static bool Fault(const PackedInput& input, const StreamView& stream, size_t index, FaultKind kind,
                  UnpackFault* fault)
{
    *fault = UnpackFault{};
    fault->kind = kind;
    if (input.form == PackedForm::Stream) {
        fault->offset = input.bytes.base + index;
    } else {
        fault->inListing = true;
        fault->position = index < stream.size ? input.listing.positions[index] : input.listing.next;
    }
    return false;
}

// The in-place margin: the fewest bytes by which the stream, placed at
// the end of the area it unpacks into, must stick out past that area's
// end so that no byte is written over before it is read. Each token is
// read whole before its bytes are written, and the end marker is read
// after the last write, so after every token (and at the end) what was
// written must stay at or below what has been read.
struct Margin {
    long long ahead;  // written less read, after the last token
    long long worst;  // the largest `ahead` so far
};

// Follows `n` bytes of whole, valid tokens. Only a marker moves `ahead`:
// a literal is one byte read and one written.
static void FollowTokens(Margin* margin, const unsigned char* tokens, size_t n)
{
    const unsigned char* end = tokens + n;
    while (const void* found = memchr(tokens, ControlCode, static_cast<size_t>(end - tokens))) {
        const unsigned char* marker = static_cast<const unsigned char*>(found);
        if (marker[1] == EscapeCode) {
            margin->ahead -= 1;
            tokens = marker + 2;
        } else {
            margin->ahead += marker[1] - 3;
            tokens = marker + 3;
        }
        if (margin->ahead > margin->worst)
            margin->worst = margin->ahead;
    }
}

// The margin once the whole stream of `streamSize` bytes, end marker
// included, is followed. `worst` covers the moment the marker is read, as
// only a marker moves `ahead`.
static Count FinalMargin(const Margin& margin, Count streamSize, Count unpackedSize)
{
    return static_cast<Count>(margin.worst + static_cast<long long>(streamSize) -
                              static_cast<long long>(unpackedSize));
}

// The decoded bytes on their way to the output.
static unsigned char Decoded[1 << 16];

static bool Deliver(size_t* filled, FILE* output, UnpackFault* fault)
{
    if (fwrite(Decoded, 1, *filled, output) != *filled) {
        *fault = UnpackFault{};
        fault->kind = FaultKind::WriteFailed;
        fault->cause = errno;
        return false;
    }
    *filled = 0;
    return true;
}

// After the end marker: refuses a stream that goes on. The marker may
// close a block, so the input is read past it.
static bool CheckEnd(PackedInput* input, StreamView* stream, UnpackFault* fault)
{
    if (Left(*stream) == 0 && !More(input, stream, fault))
        return false;
    if (Left(*stream) == 0)
        return true;
    UnpackFault after;
    Fault(*input, *stream, stream->used, FaultKind::AfterEnd, &after);
    do {
        after.extra += Left(*stream);
        stream->used = stream->size;
        if (!More(input, stream, fault))
            return false;
    } while (Left(*stream) > 0);
    *fault = after;
    return false;
}

// Every token is checked by the C depacker, a block at a time: on a token
// cut by the end of a block it resumes there once more bytes are in, and
// on a full block of decoded bytes once they are written.
bool Decode(PackedInput* input, FILE* output, Unpacked* result, UnpackFault* fault)
{
    Margin margin = {0, 0};
    *result = Unpacked{0, 0, 0};
    StreamView stream = {input->bytes.block, 0, 0};
    size_t filled = 0;
    if (!More(input, &stream, fault))
        return false;
    for (;;) {
        const unsigned char* tokens = stream.bytes + stream.used;
        size_t read = 0, made = 0;
        const zorez_depack_result step = zorez_depack_checked(
            tokens, Left(stream), Decoded + filled, sizeof Decoded - filled, &read, &made);
        FollowTokens(&margin, tokens, step == ZOREZ_DEPACK_DONE ? read - 4 : read);
        stream.used += read;
        result->streamSize += read;
        result->size += made;
        filled += made;
        if (step == ZOREZ_DEPACK_DONE)
            break;
        if (step == ZOREZ_DEPACK_OUTPUT_FULL && !Deliver(&filled, output, fault))
            return false;
        if (step == ZOREZ_DEPACK_BAD_TOKEN) {
            Fault(*input, stream, stream.used, FaultKind::BadToken, fault);
            fault->code = tokens[read + 1];
            return false;
        }
        if (step == ZOREZ_DEPACK_TRUNCATED) {
            const size_t left = Left(stream);
            if (!More(input, &stream, fault))
                return false;
            if (Left(stream) == left)
                return Fault(*input, stream, stream.used, FaultKind::NoEndMarker, fault);
        }
    }
    if (!CheckEnd(input, &stream, fault) || !Deliver(&filled, output, fault))
        return false;
    result->margin = FinalMargin(margin, result->streamSize, result->size);
    return true;
}
