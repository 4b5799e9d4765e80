// SPDX-License-Identifier: Zlib
#include "decode.h"

#include <cerrno>
#include <cstring>

#include "refusals.h"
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
// adds none at the end of the input. Returns false, with the refusal
// printed, when the input cannot be read or a listing holds text that is
// no value.
static bool More(PackedInput* input, StreamView* stream)
{
    bool read;
    if (input->form == PackedForm::Listing) {
        size_t count = stream->size;
        read = ReadListingValues(&input->bytes, &input->listing, stream->used, &count);
        stream->bytes = input->listing.values;
        stream->size = count;
    } else {
        input->bytes.at = stream->used;
        read = RefillBlock(&input->bytes);
        stream->bytes = input->bytes.block;
        stream->size = input->bytes.size;
    }
    stream->used = 0;
    return read;
}

// Where a fault lies: "offset N" in a binary stream, "line L, column C"
// in a listing. The index is in the view; one at its end stands for the
// end of the input.
struct Where {
    char text[64];
};

static Where At(const PackedInput& input, const StreamView& stream, size_t index)
{
    Where where;
    if (input.form == PackedForm::Stream) {
        snprintf(where.text, sizeof where.text, "offset %llu", input.bytes.base + index);
    } else {
        const Position position =
            index < stream.size ? input.listing.positions[index] : input.listing.next;
        snprintf(where.text, sizeof where.text, "line %llu, column %llu", position.line,
                 position.column);
    }
    return where;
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

static const char* BadTokenCause(const unsigned char* token)
{
    static char text[32];
    if (token[1] == EndCode)
        return "80 FF is not followed by 80 FF";
    snprintf(text, sizeof text, "80 %02X is no token", token[1]);
    return text;
}

// The decoded bytes on their way to the output.
static unsigned char Decoded[1 << 16];

static bool Deliver(size_t* filled, FILE* output, const char* outputPath)
{
    if (fwrite(Decoded, 1, *filled, output) != *filled) {
        PrintWriteFailure(outputPath);
        return false;
    }
    *filled = 0;
    return true;
}

// After the end marker: refuses a stream that goes on. The marker may
// close a block, so the input is read past it.
static bool CheckEnd(PackedInput* input, StreamView* stream)
{
    if (Left(*stream) == 0 && !More(input, stream))
        return false;
    if (Left(*stream) == 0)
        return true;
    const Where where = At(*input, *stream, stream->used);
    Count extra = 0;
    do {
        extra += Left(*stream);
        stream->used = stream->size;
        if (!More(input, stream))
            return false;
    } while (Left(*stream) > 0);
    printf("ERROR! :: Bad stream : %s : %llu byte%s after the end marker, at %s\n",
           Shown(input->bytes.path), extra, extra == 1 ? "" : "s", where.text);
    return false;
}

// Every token is checked by the C depacker, a block at a time: on a token
// cut by the end of a block it resumes there once more bytes are in, and
// on a full block of decoded bytes once they are written.
bool Decode(PackedInput* input, FILE* output, const char* outputPath, Unpacked* result)
{
    const char* path = input->bytes.path;
    Margin margin = {0, 0};
    *result = Unpacked{0, 0, 0};
    StreamView stream = {input->bytes.block, 0, 0};
    size_t filled = 0;
    if (!More(input, &stream))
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
        if (step == ZOREZ_DEPACK_OUTPUT_FULL && !Deliver(&filled, output, outputPath))
            return false;
        if (step == ZOREZ_DEPACK_BAD_TOKEN) {
            printf("ERROR! :: Bad stream : %s : %s, at %s\n", Shown(path), BadTokenCause(tokens + read),
                   At(*input, stream, stream.used).text);
            return false;
        }
        if (step == ZOREZ_DEPACK_TRUNCATED) {
            const size_t left = Left(stream);
            if (!More(input, &stream))
                return false;
            if (Left(stream) == left) {
                printf("ERROR! :: Bad stream : %s : the stream ends without an end marker, at %s\n",
                       Shown(path), At(*input, stream, stream.used).text);
                return false;
            }
        }
    }
    if (!CheckEnd(input, &stream) || !Deliver(&filled, output, outputPath))
        return false;
    result->margin = FinalMargin(margin, result->streamSize, result->size);
    return true;
}
