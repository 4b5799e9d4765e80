// SPDX-License-Identifier: Zlib
// Tells the forms of a packed file apart: a binary stream, or an ASM or C
// listing.
#ifndef ZOREZ_FORM_H
#define ZOREZ_FORM_H

#include "block_reader.h"

enum class PackedForm { Stream, Listing };

// A listing is text that opens with a line break (LF, CR LF or a lone
// CR); a stream never is all text, since its end marker is not. A file is
// looked at to its end and the input put back at its start; an input that
// cannot go back (a pipe) is taken for a listing when its first BlockSize
// bytes are one, and stays where they end.
// Returns false, with `*fault` filled in, when the input cannot be read
// or put back; otherwise `*form` says what the input holds.
bool DetectForm(BlockInput* input, PackedForm* form, UnpackFault* fault);

#endif
