// SPDX-License-Identifier: Zlib
// The sizes that the documents state for the target routines: every
// installed source and header, the README, the pages in docs/ and the
// manual pages, read so that a test can hold each stated size to what the
// assembler measured.
#ifndef ZOREZ_TESTS_DOC_FIGURES_H
#define ZOREZ_TESTS_DOC_FIGURES_H

#include <string>
#include <vector>

// One "<n> bytes" that a document states for a routine or a source file.
struct SizeStatement {
    std::string document;  // the file's path
    std::string cpu;       // z80, 6502 or sm83; empty where nothing says which
    std::string subject;   // the routine's label or the source's file name
    unsigned long bytes;
    std::string text;      // the sentence or table row, for the failure message
};

// Every file that may state a figure: the installed depacker tree (each
// processor's .s, .asm and .h files and the C depacker's header), the
// installed README and docs/*.md, and the manual pages' sources. Returns
// their paths; ADD_FAILUREs when a folder of them cannot be read.
std::vector<std::string> FigureDocuments();

// The size statements of the file at `path`. Its text is cut into
// statements (a Markdown table row; a sentence of prose, with comment
// marks, Markdown and man-page markup taken out), and each "<n> bytes" is
// given to the routine or source named last before it in its statement;
// none named yet, to the file itself when it is a source under a
// processor's folder. The processor of a name is that of its path
// (`z80/zorez_depack.s`), else that of the folder the file lies in, else
// that of the section it stands in (a heading naming the Z80, the TMS9918,
// the 6502, the NES, the Game Boy or the SM83), else none.
// "<n> bytes" right after "of" (a block of 6 bytes) or right before "of"
// (6912 bytes of screen) is no size statement.
std::vector<SizeStatement> SizeStatements(const std::string& path);

// What the assembler measured: the size of `name` (a label or a source's
// file name) on `cpu`.
struct MeasuredSize {
    std::string name;
    unsigned long bytes;
};

// The statements, in all of `documents`, about one of `measured` on `cpu`
// (or with no processor known), each paired with the measured size:
// a test expects the two to be equal. Statements without a processor
// count for every processor, so a size stated where a reader cannot tell
// which machine is meant fails every routine of that name but one.
struct SizeCheck {
    SizeStatement stated;
    unsigned long measured;
};
std::vector<SizeCheck> SizeChecks(const std::vector<std::string>& documents, const std::string& cpu,
                                  const std::vector<MeasuredSize>& measured);

#endif
