// SPDX-License-Identifier: Zlib
#include "pack.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "encoder.h"
#include "sink.h"

// Runs the program's encoder into memory and reads its output back by separate means, so tests can
// compare the two. Pack sets the export mode, encodes a range into a memory stream and adds the
// end marker; Unpack expands the binary stream again, and ListedValues turns a text listing into
// the bytes it names. The mode is set by its own call, not passed to the encoder, so it has to
// come before the encoding.
Bytes Hex(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

Bytes Pack(const Bytes& data, int mode, int32_t start, int32_t end)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    SetExportMode(mode);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EXPECT_TRUE(EncodeRange(bytes, static_cast<int32_t>(data.size()), start, end, out));
    WriteEndMarker(out);
    // Closing brings text and size up to date, so the copy has to come after it; the buffer is the
    // caller's to free.
    fclose(out);
    Bytes packed(text, size);
    free(text);
    return packed;
}

Bytes Pack(const Bytes& data, int mode)
{
    return Pack(data, mode, 0, static_cast<int32_t>(data.size()));
}

Bytes Unpack(const Bytes& stream)
{
    Bytes data;
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(stream.at(k)); };
    while (i < stream.size()) {
        // 0x80 opens a token and other bytes stand for themselves: 41 80 03 42 gives 41 42 42 42,
        // and 80 00 gives a single 80.
        if (at(i) != 0x80) {
            data += stream[i++];
            continue;
        }
        if (i + 1 >= stream.size())
            break;
        const unsigned char n = at(i + 1);
        if (n == 0xFF) {
            EXPECT_EQ(i + 4, stream.size()) << "bytes after the end marker";
            EXPECT_EQ(stream.substr(i), EndMarker);
            return data;
        }
        if (n == 0x00) {
            data += '\x80';
            i += 2;
        } else {
            EXPECT_TRUE(n >= 2 && n <= 251) << "count " << int(n) << " at " << i;
            EXPECT_LT(i + 2, stream.size());
            data.append(n, static_cast<char>(at(i + 2)));
            i += 3;
        }
    }
    ADD_FAILURE() << "stream has no end marker";
    return data;
}

Bytes ListedValues(const Bytes& listing, int mode)
{
    const std::string value = mode == 1 ? "#0x" : " 0x";
    Bytes values;
    size_t i = 0;
    // A branch either advances i or returns, so the loop ends. In mode 1, ".db #0x1f,#0x80" gives
    // 1F 80.
    while (i < listing.size()) {
        const char c = listing[i];
        if (c == '\n' || c == ',') {
            ++i;
        } else if (mode == 1 && listing.compare(i, 4, ".db ") == 0) {
            i += 4;
        } else if (listing.compare(i, 3, value) == 0 && i + 5 <= listing.size()) {
            const std::string digits = listing.substr(i + 3, 2);
            EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos)
                << "digits " << digits << " at " << i;
            values += static_cast<char>(std::strtol(digits.c_str(), nullptr, 16));
            i += 5;
        } else {
            ADD_FAILURE() << "unexpected text at " << i << ": " << listing.substr(i, 8);
            return values;
        }
    }
    return values;
}
