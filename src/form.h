// SPDX-License-Identifier: Zlib
// Tells the forms of a packed file apart: a binary stream, or an ASM or C
// listing.
#ifndef ZOREZ_FORM_H
#define ZOREZ_FORM_H

#include "block_reader.h"

enum class PackedForm { Stream, Listing };

// A listing is text that opens with a line break (LF, CR LF or a lone
// CR); a stream never is all text, since its end marker is not.
//
// DetectForm() reads the input's first block, BlockSize bytes, and leaves
// them unused in the block. `*form` is Stream when they do not open with
// a line break or hold a byte that is not text; otherwise it is Listing,
// and `*settled` says whether that is sure: it is when the input ends
// within them, or cannot go back (a pipe), which is then taken for a
// listing on them alone. A listing that is not settled is one only if the
// whole file is text, which reading it as a listing proves by its end,
// and which SettleForm() looks for otherwise.
// Returns false, with `*fault` filled in, when the input cannot be read.
bool DetectForm(BlockInput* input, PackedForm* form, bool* settled, UnpackFault* fault);

// Looks at the whole file from its start and puts the input back at its
// start with an empty block: `*form` becomes Listing when the file is a
// listing, Stream otherwise. Returns false, with `*fault` filled in, when
// the file cannot be read or put back.
bool SettleForm(BlockInput* input, PackedForm* form, UnpackFault* fault);

#endif
