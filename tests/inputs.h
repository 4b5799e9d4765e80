// SPDX-License-Identifier: Zlib
// Generated inputs for the tests that pack and unpack whatever comes.
#ifndef ZOREZ_TESTS_INPUTS_H
#define ZOREZ_TESTS_INPUTS_H

#include <cstddef>
#include <random>
#include <string>

// `size` bytes rich in what the format must get right: runs of every
// length around the limits, the marker alone and in runs, noise.
std::string RunRichInput(std::mt19937& random, size_t size);

#endif
