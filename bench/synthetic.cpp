// SPDX-License-Identifier: Zlib
#include "synthetic.h"

#include <cstdint>

// Maps kind names to enum values and builds the bytes for each kind. One generator state, started
// from a fixed seed, passes through every draw, so changing the number or order of draws changes
// the output.
bool ParseSyntheticKind(const std::string& name, SyntheticKind* kind)
{
    if (name == "random")
        *kind = SyntheticKind::Random;
    else if (name == "graphics")
        *kind = SyntheticKind::Graphics;
    else if (name == "zeros")
        *kind = SyntheticKind::Zeros;
    else
        return false;
    return true;
}

// xorshift64*: fast, and the same sequence everywhere.
static uint64_t Next(uint64_t* state)
{
    *state ^= *state >> 12;
    *state ^= *state << 25;
    *state ^= *state >> 27;
    return *state * 2685821657736338717ULL;
}

static void AppendRandom(std::string* bytes, size_t count, uint64_t* state)
{
    for (size_t i = 0; i < count; ++i)
        *bytes += static_cast<char>(Next(state) >> 56);
}

std::string MakeSynthetic(SyntheticKind kind, size_t size)
{
    std::string bytes;
    // A last Graphics pass starting at size - 1 adds at most 300 + 16 bytes, ending at size + 315,
    // so the string need not grow.
    bytes.reserve(size + 320);
    // Must be nonzero: Next would turn a zero state into zeros forever.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    switch (kind) {
    case SyntheticKind::Zeros:
        bytes.assign(size, '\0');
        break;
    case SyntheticKind::Random:
        AppendRandom(&bytes, size, &state);
        break;
    case SyntheticKind::Graphics:
        while (bytes.size() < size) {
            const uint64_t r = Next(&state);
            const size_t run = 2 + r % 299;
            const char value = (r >> 20) % 8 == 0 ? '\x80' : static_cast<char>(r >> 32);
            bytes.append(run, value);
            AppendRandom(&bytes, 1 + (r >> 40) % 16, &state);
        }
        break;
    }
    // Cuts off what the last Graphics pass wrote beyond size.
    bytes.resize(size);
    return bytes;
}
