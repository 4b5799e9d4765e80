// SPDX-License-Identifier: Zlib
// zorez-synthetic <random|graphics|zeros> <size in bytes> <file>: writes a
// benchmark input.
#include <cstdio>
#include <cstdlib>

#include "synthetic.h"

// Generates all the bytes first, then writes them in one call; a wrong argument count or unknown
// kind stops it before the output file is touched.
int main(int argc, char** argv)
{
    SyntheticKind kind;
    if (argc != 4 || !ParseSyntheticKind(argv[1], &kind)) {
        fprintf(stderr, "usage: %s <random|graphics|zeros> <size> <file>\n", argv[0]);
        return 2;
    }
    const std::string bytes = MakeSynthetic(kind, strtoull(argv[2], nullptr, 10));
    FILE* out = fopen(argv[3], "wb");
    // Evaluated left to right: a short write or failed final flush both count as errors.
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        perror(argv[3]);
        return 1;
    }
    return 0;
}
