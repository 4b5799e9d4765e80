// SPDX-License-Identifier: Zlib
#include "inputs.h"

// Builds the input by appending randomly chosen pieces, runs or noise, until the target length is
// reached, then cuts off what the last piece overshot.
std::string RunRichInput(std::mt19937& random, size_t size)
{
    std::string data;
    std::uniform_int_distribution<int> shape(0, 7), byte(0, 255), runLength(2, 700);
    while (data.size() < size) {
        switch (shape(random)) {
        case 0: data.append(static_cast<size_t>(runLength(random)), static_cast<char>(byte(random))); break;
        case 1: data.append(static_cast<size_t>(runLength(random) % 6 + 1), '\x80'); break;
        // A second draw of 0 to 7 gives runs of 249 to 256 bytes.
        case 2: data.append(static_cast<size_t>(249 + shape(random)), static_cast<char>(byte(random))); break;
        case 3: data.append(static_cast<size_t>(runLength(random)), '\x80'); break;
        default:
            for (int i = shape(random) * 4; i >= 0; --i)
                data += static_cast<char>(byte(random));
        }
    }
    data.resize(size);
    return data;
}
