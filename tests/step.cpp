// SPDX-License-Identifier: Zlib
#include "step.h"

#include <cstdio>
#include <random>
#include <regex>

// Builds repeatable inputs and budgets for tests that unpack in many small calls, and works out
// what each call has to write. The expected writes follow from the output size and the budgets
// alone, so no depacker runs here.
void PrintTo(const Budgets& b, std::ostream* os) { *os << b.name; }

std::vector<Budgets> BudgetPatterns(bool wide)
{
    std::vector<Budgets> patterns = {{"1", {1}},     {"2", {2}},
                                     {"3", {3}},     {"7", {7}},
                                     {"64", {64}},   {"255", {255}},
                                     {"0_and_1_by_turns", {0, 1}}};
    // The fixed seed makes each run draw the same budgets. The wide mix draws last, so the other
    // patterns are the same with or without it.
    std::mt19937 random(2027);
    for (int mix = 0; mix < 2; ++mix) {
        Budgets b{"random_mix_" + std::to_string(mix), {}};
        for (int i = 0; i < 37; ++i)
            b.values.push_back(random() % 4 == 0 ? 0 : random() % (mix ? 256 : 12));
        patterns.push_back(b);
    }
    if (wide) {
        Budgets b{"random_mix_of_16_bits", {256, 0, 1, 0x1234, 251, 252, 0xFFFF}};
        for (int i = 0; i < 9; ++i)
            b.values.push_back(random() % 3 == 0 ? 0 : random() % 1200);
        patterns.push_back(b);
    }
    return patterns;
}

std::vector<unsigned> WritesOfCalls(size_t size, const Budgets& budgets)
{
    std::vector<unsigned> writes;
    size_t written = 0;
    for (size_t call = 0;; ++call) {
        const size_t n = budgets.values[call % budgets.values.size()];
        // The last write is cut to what remains: size 5 with budget 3 gives 3, 2, and size 0 gives
        // a single 0. For any other size one budget must be non-zero, or the loop never ends.
        const size_t now = std::min(n, size - written);
        writes.push_back(static_cast<unsigned>(now));
        written += now;
        if (written == size)
            return writes;
    }
}

std::vector<Sample> TokenShapes()
{
    struct Shape {
        const char* name;
        Bytes unit;  // the unit's first spelling; the next unit differs
    };
    const Shape shapes[] = {
        {"literals", "a"},
        {"escapes_by_turns_with_literals", Bytes("\x80", 1) + "a"},
        {"runs_of_2", "aa"},
        {"runs_of_3", "aaa"},
        {"runs_of_251", Bytes(251, 'a')},
        {"runs_of_252", Bytes(252, 'a')},
        {"runs_of_the_marker", Bytes(5, '\x80') + "a"},
        {"runs_escapes_and_literals", Bytes("aaaa\x80" "bc\x80\x80", 9)},
    };
    std::vector<Sample> samples;
    for (const Shape& shape : shapes) {
        Bytes data;
        for (int u = 0; data.size() < 1500; ++u) {
            Bytes unit = shape.unit;
            // Odd units shift their letters by one, so aa is followed by bb; left alike, the two
            // would merge into one longer run. 0x80 is not shifted, as it has to stay the marker.
            for (char& c : unit)
                if (c != '\x80')
                    c = static_cast<char>(c + u % 2);
            data += unit;
        }
        samples.push_back({std::string("shape_") + shape.name, data});
        // One unit alone: the end marker right after the shape.
        samples.push_back({std::string("shape_") + shape.name + "_one_unit", shape.unit});
    }
    return samples;
}

std::vector<Sample> StepSamples()
{
    std::vector<Sample> samples = Corpus();
    for (const Sample& s : TokenShapes())
        samples.push_back(s);
    // 1,024 bytes, which calls of 64 write exactly, the 16th saying done:
    // a run of 60 first, an escape's 0x80 last.
    Bytes kilobyte = Bytes(60, 'k') + "abcd";
    // Starting at size 64, size % 7 changes with each byte, so no two neighbours are equal and the
    // filler adds no run. It stops at 1,023 to leave room for the 0x80.
    while (kilobyte.size() < 1023)
        kilobyte += static_cast<char>('A' + kilobyte.size() % 7);
    kilobyte += '\x80';
    samples.push_back({"a_kilobyte_ending_in_an_escape", kilobyte});
    return samples;
}

