// SPDX-License-Identifier: Zlib
#include "form.h"

#include "listing_reader.h"

static bool Failed(const BlockInput& input, UnpackFault* fault)
{
    NoteReadFault(input, fault);
    return false;
}

bool DetectForm(BlockInput* input, PackedForm* form, UnpackFault* fault)
{
    const bool seekable = fseek(input->file, 0, SEEK_CUR) == 0;
    if (!RefillBlock(input))
        return Failed(*input, fault);
    bool listing = input->size > 0 && (input->block[0] == '\n' || input->block[0] == '\r');
    for (;;) {
        for (size_t i = 0; listing && i < input->size; ++i)
            listing = IsListingText(input->block[i]);
        if (!listing || input->size < sizeof input->block || !seekable)
            break;
        input->at = input->size;
        if (!RefillBlock(input))
            return Failed(*input, fault);
    }
    *form = listing ? PackedForm::Listing : PackedForm::Stream;
    return input->base == 0 || RewindBlockInput(input) || Failed(*input, fault);
}
