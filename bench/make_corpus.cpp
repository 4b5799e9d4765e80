// SPDX-License-Identifier: Zlib
// zorez-corpus <random|graphics|zeros> <size in bytes> <file>: writes a
// benchmark input.
#include <cstdio>
#include <cstdlib>

#include "corpus.h"

// Builds the whole input in memory before opening the file, and exits with 2 for a usage error, 1
// for a file error.
int main(int argc, char** argv)
{
    CorpusKind kind;
    if (argc != 4 || !ParseCorpusKind(argv[1], &kind)) {
        fprintf(stderr, "usage: %s <random|graphics|zeros> <size> <file>\n", argv[0]);
        return 2;
    }
    const std::string bytes = MakeCorpus(kind, strtoull(argv[2], nullptr, 10));
    FILE* out = fopen(argv[3], "wb");
    // fclose is checked too, since it flushes bytes stdio still holds.
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        perror(argv[3]);
        return 1;
    }
    return 0;
}
