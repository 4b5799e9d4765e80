// SPDX-License-Identifier: Zlib
// write_ihx <binary> <address> <output>: the binary file as an Intel HEX
// file placed from the address on (decimal, or hexadecimal after 0x), for
// the simulators that load that form. The target benchmarks (bench/targets)
// write their streams with it, as the tests do with the same writer.
// Exit status 0 when the output is written, 1 otherwise, with a message
// that names the file and the cause.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "intel_hex.h"

static int Fail(const char* what, const char* path)
{
    std::fprintf(stderr, "write_ihx: cannot %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_ihx <binary> <address> <output>\n");
        return 1;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long base = std::strtoul(argv[2], &end, 0);
    if (errno != 0 || end == argv[2] || *end != '\0' || base > 0xFFFF) {
        std::fprintf(stderr, "write_ihx: not an address from 0 to 0xffff: %s\n", argv[2]);
        return 1;
    }

    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return Fail("open", argv[1]);
    std::string image;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        image.append(buffer, n);
    if (std::ferror(in)) {
        const int error = errno;
        std::fclose(in);
        errno = error;
        return Fail("read", argv[1]);
    }
    if (std::fclose(in) != 0)
        return Fail("close", argv[1]);
    if (base + image.size() > 0x10000) {
        std::fprintf(stderr, "write_ihx: %s does not fit below 64 KiB from %s\n", argv[1], argv[2]);
        return 1;
    }

    const std::string text = IntelHex(image, static_cast<unsigned>(base));
    std::FILE* out = std::fopen(argv[3], "w");
    if (!out)
        return Fail("open", argv[3]);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        const int error = errno;
        std::fclose(out);
        errno = error;
        return Fail("write", argv[3]);
    }
    if (std::fclose(out) != 0)
        return Fail("close", argv[3]);
    return 0;
}
