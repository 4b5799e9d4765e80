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
// `format`, and the two offsets as given. The sizes are printed as 64-bit
// numbers on every platform: a listing passes 2 GiB where an input is past
// some 340 MB, and long has 32 bits on Windows.
void PrintReport(FILE* out, const char* outputPath, long long inputSize, long long outputSize,
                 int32_t start, int32_t end);

#endif
