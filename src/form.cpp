// SPDX-License-Identifier: Zlib
#include "form.h"

#include "listing_reader.h"

// Tells a listing from a stream by two tests: a leading line break, and nothing but text bytes.
// DetectForm() applies both to the first block alone. SettleForm() rewinds, carries the text test
// through the blocks that follow, and rewinds again.
static bool Failed(const BlockInput& input, UnpackFault* fault)
{
    NoteReadFault(input, fault);
    return false;
}

// Returns true when the block's bytes are all text.
static bool AllText(const BlockInput& input)
{
    for (size_t i = 0; i < input.size; ++i)
        if (!IsListingText(input.block[i]))
            return false;
    return true;
}

static bool OpensWithLineBreak(const BlockInput& input)
{
    return input.size > 0 && (input.block[0] == '\n' || input.block[0] == '\r');
}

bool DetectForm(BlockInput* input, PackedForm* form, bool* settled, UnpackFault* fault)
{
    // Seeking by zero moves nothing but fails on a pipe, which shows beforehand whether
    // SettleForm() could rewind.
    const bool seekable = fseek(input->file, 0, SEEK_CUR) == 0;
    if (!RefillBlock(input))
        return Failed(*input, fault);
    const bool listing = OpensWithLineBreak(*input) && AllText(*input);
    *form = listing ? PackedForm::Listing : PackedForm::Stream;
    *settled = !listing || input->size < sizeof input->block || !seekable;
    return true;
}

bool SettleForm(BlockInput* input, PackedForm* form, UnpackFault* fault)
{
    if (!RewindBlockInput(input) || !RefillBlock(input))
        return Failed(*input, fault);
    // Only the file's first byte counts here; an empty file gives false, hence Stream.
    bool listing = OpensWithLineBreak(*input);
    while (listing && input->size > 0) {
        listing = AllText(*input);
        // Marks the block as used up, so that the refill brings new bytes and the loop reaches the
        // empty block that ends it.
        input->at = input->size;
        if (!RefillBlock(input))
            return Failed(*input, fault);
    }
    *form = listing ? PackedForm::Listing : PackedForm::Stream;
    return RewindBlockInput(input) || Failed(*input, fault);
}
