// SPDX-License-Identifier: Zlib
// The packer's console text around a run: the banner and the run report.
// zorez prints them on standard output; zorez-asset writes the same text
// into an asset's log.
#ifndef ZOREZ_REPORT_H
#define ZOREZ_REPORT_H

#include <cstdint>
#include <cstdio>

// Writes the banner (two empty lines, the title, its rule, an empty line)
// to `out`.
void PrintBanner(FILE* out);

// Writes the run report to `out`: the output's path as Shown() gives it,
// the input's and the output's sizes in bytes, the output's line chosen by
// `format`, and the two offsets as given.
void PrintReport(FILE* out, const char* outputPath, long inputSize, long outputSize,
                 int32_t start, int32_t end);

#endif
