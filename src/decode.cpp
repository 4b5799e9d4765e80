// SPDX-License-Identifier: Zlib
#include "decode.h"

#include <cerrno>
#include <cstring>

#include "stream.h"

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
// written must stay at or below what has been read. Only a marker moves
// `ahead`: a literal is one byte read and one written.
struct Margin {
    long long ahead;  // written less read, after the last token
    long long worst;  // the largest `ahead` so far
};

static void Follow(Margin* margin, long long change)
{
    margin->ahead += change;
    if (margin->ahead > margin->worst)
        margin->worst = margin->ahead;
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
    if (*filled > 0 && fwrite(Decoded, 1, *filled, output) != *filled) {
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

// The stream is taken a stretch at a time, as the packer writes it: the
// literals up to the next marker are copied at once, a run is one
// memset, and the margin moves at each marker in the same pass. A token
// cut by the end of the view is taken again whole once more bytes are
// in; a full block of decoded bytes is written before the next token.
bool Decode(PackedInput* input, FILE* output, Unpacked* result, UnpackFault* fault)
{
    Margin margin = {0, 0};
    *result = Unpacked{0, 0, 0};
    StreamView stream = {input->bytes.block, 0, 0};
    size_t filled = 0;
    if (!More(input, &stream, fault))
        return false;
    for (;;) {
        const unsigned char* const bytes = stream.bytes;
        const size_t size = stream.size;
        size_t at = stream.used;
        // The literals before the next marker, as far as there is room.
        const void* found = memchr(bytes + at, ControlCode, size - at);
        const size_t literals =
            (found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes) : size) - at;
        const size_t room = sizeof Decoded - filled;
        const size_t copied = literals < room ? literals : room;
        memcpy(Decoded + filled, bytes + at, copied);
        filled += copied;
        at += copied;
        stream.used = at;
        result->size += copied;
        result->streamSize += copied;
        if (copied < literals) {
            if (!Deliver(&filled, output, fault))
                return false;
            continue;
        }
        // A marker at `at`, or the end of the view.
        const size_t left = size - at;
        size_t length = 0, count = 0;
        unsigned char value = ControlCode;
        if (left >= 2) {
            const unsigned char code = bytes[at + 1];
            if (code == EscapeCode) {
                length = 2;
                count = 1;
            } else if (code == EndCode) {
                if (left >= 4) {
                    if (bytes[at + 2] != ControlCode || bytes[at + 3] != EndCode) {
                        Fault(*input, stream, at, FaultKind::BadToken, fault);
                        fault->code = code;
                        return false;
                    }
                    stream.used = at + 4;
                    result->streamSize += 4;
                    break;
                }
            } else if (code >= 2 && code <= LongestRun) {
                if (left >= 3) {
                    length = 3;
                    count = code;
                    value = bytes[at + 2];
                }
            } else {
                Fault(*input, stream, at, FaultKind::BadToken, fault);
                fault->code = code;
                return false;
            }
        }
        if (length == 0) {
            // The token (or the end marker) is cut short: more bytes.
            if (!More(input, &stream, fault))
                return false;
            if (Left(stream) == left)
                return Fault(*input, stream, stream.used, FaultKind::NoEndMarker, fault);
            continue;
        }
        if (sizeof Decoded - filled < count && !Deliver(&filled, output, fault))
            return false;
        memset(Decoded + filled, value, count);
        filled += count;
        Follow(&margin, static_cast<long long>(count) - static_cast<long long>(length));
        stream.used = at + length;
        result->size += count;
        result->streamSize += length;
    }
    if (!CheckEnd(input, &stream, fault) || !Deliver(&filled, output, fault))
        return false;
    result->margin = FinalMargin(margin, result->streamSize, result->size);
    return true;
}
