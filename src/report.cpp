// SPDX-License-Identifier: Zlib
#include "report.h"

#include <cstring>

#include "refusals.h"
#include "sink.h"

#ifndef ZOREZ_VERSION
#define ZOREZ_VERSION "unknown"
#endif

void PrintBanner(FILE* out)
{
    static const char title[] =
        "zorez " ZOREZ_VERSION " - ZOR-EZ run-length packer";
    char rule[sizeof title];
    memset(rule, '_', sizeof title - 1);
    rule[sizeof title - 1] = '\0';
    fprintf(out, "\n\n%s\n%s\n\n", title, rule);
}

void PrintReport(FILE* out, const char* outputPath, long long inputSize, long long outputSize,
                 int32_t start, int32_t end)
{
    fprintf(out, "\nResult >>>>>>>>>>>>>>> :%s \n", Shown(outputPath));
    // "lenght" is the report's own spelling, which scripts compare byte for byte: keep it.
    fprintf(out, "Original file lenght :%lld bytes \n", inputSize);
    if (format == FormatBinary)
        fprintf(out, "Final  BIN  file lenght :%lld bytes \n", outputSize);
    else if (format == FormatAsm)
        fprintf(out, "Final  ASM  text file lenght :%lld bytes \n", outputSize);
    else
        fprintf(out, "Final  C  text file lenght :%lld bytes \n", outputSize);
    fprintf(out, "Start offset at: %d\n", static_cast<int>(start));
    fprintf(out, "End encoding at: %d\n\n", static_cast<int>(end));
    // As puts prints it: the report ends with an empty line.
    fputs("job done sir !\n\n", out);
}
