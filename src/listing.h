// SPDX-License-Identifier: Zlib
// The text listing writer: the stream's byte values as ASM data lines
// (".db #0x41,#0x42") or as the body of a C initializer list
// (" 0x41, 0x42"), sixteen values to a line.
//
// Every listing opens with a line break, so its first line is empty.
// A line holds 16 values, or 17 when an escape token's pair 80 00 starts
// at the 16th; the end marker's four values always join the current line
// unless it is full. Lines end with LF only; no LF ends the file. In C
// mode every line but the last ends with a comma, in ASM mode none does.
// The state lives in the program-wide `cpt` and `flag`; `format` and
// `NumCar` select the form (see SetExportMode).
//
// The writers build the text in a block of their own and hand it to the
// stream they are given when the block fills, on FlushListing() and after
// the end marker; until then the stream lacks the latest text. All the
// text up to one hand-over must be for the same stream.
#ifndef ZOREZ_LISTING_H
#define ZOREZ_LISTING_H

#include <cstddef>
#include <cstdio>

const char AsmTxt[4] = {'.', 'd', 'b', ' '};    // opens every ASM line

// Writes the low 8 bits of `value` as "0x" and two lowercase hex digits
// (the first four characters of "0x%02x "), and sets `flag`.
void WriteToFileASM(int value, FILE* out);

// Hands the text the writers hold on to `out`.
void FlushListing(FILE* out);

// Breaks the line when it is full or nothing is on it yet (`cpt` is 0 or
// over 15); otherwise does nothing.
void checkline(FILE* out);

// The token writers of the text modes; a stretch of literals is written
// as its literals one after the other would be.
void WriteLiteralsASM(const unsigned char* bytes, size_t count, FILE* out);
void WriteRunASM(int count, int value, FILE* out);
void WriteEscapeASM(FILE* out);
void WriteEndMarkerASM(FILE* out);

#endif
