// SPDX-License-Identifier: Zlib
// Packing in memory through the program's own units, for the unit tests.
#ifndef ZOREZ_TESTS_PACK_H
#define ZOREZ_TESTS_PACK_H

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "inputs.h"
#include "support.h"

// The bytes of these values, in order.
Bytes Hex(std::initializer_list<int> values);

// What the writer of export mode `mode` writes for data[start .. end - 1]
// and the end marker, as a fresh run would write it to its output file.
Bytes Pack(const Bytes& data, int mode, int32_t start, int32_t end);

// The same for the whole of `data`.
Bytes Pack(const Bytes& data, int mode);

// A reference reading of a ZOR-EZ stream: the bytes it stands for. Fails
// the current test on a token the format does not have or a missing end.
Bytes Unpack(const Bytes& stream);

// The byte values a text listing lists, in order. Fails the current test
// on anything but prefixes, "0x" with two hex digits and separators.
Bytes ListedValues(const Bytes& listing, int mode);


#endif
