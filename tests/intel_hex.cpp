// SPDX-License-Identifier: Zlib
#include "intel_hex.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// One record: its fields, then their checksum.
static void PutRecord(std::string& text, const std::vector<unsigned>& fields)
{
    unsigned sum = 0;
    // Two hex digits and the terminator, which is all that one masked field prints.
    char digits[3];
    text += ':';
    for (unsigned field : fields) {
        std::snprintf(digits, sizeof digits, "%02X", field & 0xFF);
        text += digits;
        sum += field;
    }
    // For the fields 03 00 30 00 02 33 7A the sum is E2 and the checksum 1E. The outer mask turns
    // 100 into 00 when the low byte of the sum is 0.
    std::snprintf(digits, sizeof digits, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    text += digits;
    text += '\n';
}

std::string IntelHex(const std::string& image, unsigned base)
{
    std::string text;
    for (size_t at = 0; at < image.size(); at += 16) {
        const size_t count = std::min<size_t>(16, image.size() - at);
        const size_t address = base + at;
        // Count, address high byte, address low byte, type 0 for data. The masks wrap an address
        // past FFFF round to 0000.
        std::vector<unsigned> record = {static_cast<unsigned>(count),
                                        static_cast<unsigned>(address >> 8 & 0xFF),
                                        static_cast<unsigned>(address & 0xFF), 0};
        for (size_t i = 0; i < count; ++i)
            record.push_back(static_cast<unsigned char>(image[at + i]));
        PutRecord(text, record);
    }
    PutRecord(text, {0, 0, 0, 1});
    return text;
}
