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

// Every file that may state a figure: the installed depacker tree (every
// assembler source and C header in it, at any depth), the
// installed README and docs/*.md, and the manual pages' sources. Returns
// their paths; throws when one of the folders cannot be read.
std::vector<std::string> FigureDocuments();

// The size statements of the file at `path`. Its text is cut into
// statements (a Markdown table row; a sentence of prose, with comment
// marks, Markdown and man-page markup taken out), and each "<n> bytes" is
// given to the routine or source named last before it in its statement;
// none named yet, to the file itself when it is a source under a
// processor's folder. The processor of a statement is that of the section
// it stands in (the processor's folder a source lies in; a heading that
// names the Z80, the TMS9918, the 6502, the NES, the Game Boy, the SM83,
// the 68000 or the Mega Drive), or none,
// until a name with a processor in its path (`z80/zorez_depack.s`) sets it.
// A number that is a part, a difference or the far end of a range ("a
// block of 6 bytes", "87 bytes fewer", "2 to 9 bytes") is no size.
std::vector<SizeStatement> SizeStatements(const std::string& path);

// What the assembler measured: the size of `name` (a label or a source's
// file name) on `cpu`.
struct MeasuredSize {
    std::string name;
    unsigned long bytes;
};

// The statements, in all of `documents`, about one of `measured` on `cpu`,
// each paired with the measured size: a test expects the two to be
// equal. A statement whose processor is not known counts for every
// processor, so a size stated where a reader cannot tell which machine is
// meant fails the test of every other routine of that name.
struct SizeCheck {
    SizeStatement stated;
    unsigned long measured;
};
std::vector<SizeCheck> SizeChecks(const std::vector<std::string>& documents, const std::string& cpu,
                                  const std::vector<MeasuredSize>& measured);

// The documents with a table of the routines: the installed README and
// docs/routines.md.
std::vector<std::string> TablesOfRoutines();

// The Markdown table rows of the file at `path` that name `code` as code
// (`z80/zorez_depack_vram.s`), for a test to find its figures in them.
std::vector<std::string> TableRowsNaming(const std::string& path, const std::string& code);

#endif
