// SPDX-License-Identifier: Zlib
// What the tests of the resumable ("step") depackers share: the budgets
// they are called with, what each call must write under the end rule, and
// the streams of one token shape repeated.
#ifndef ZOREZ_TESTS_STEP_H
#define ZOREZ_TESTS_STEP_H

#include <ostream>
#include <string>
#include <vector>

#include "corpus.h"
#include "support.h"

// The budgets of successive calls: the values in turn, from the first
// again after the last.
struct Budgets {
    std::string name;
    std::vector<unsigned> values;
};

void PrintTo(const Budgets& b, std::ostream* os);

// 1, 2, 3, 7, 64 and 255 a call, 0 and 1 by turns, and random mixes of 0 to
// 255 with many zeros; with `wide`, a random mix of 16-bit budgets too.
std::vector<Budgets> BudgetPatterns(bool wide);

// What each call writes, under the end rule, of an output of `size` bytes
// until one returns done: the call that writes the last byte (the first,
// for an empty output) returns done.
std::vector<unsigned> WritesOfCalls(size_t size, const Budgets& budgets);

// Inputs of one token shape repeated (literals, escapes, runs of 2, 3, 251
// and 252, runs of the marker, and shapes mixed), so that every budget
// stops at each byte of every kind of token.
std::vector<Sample> TokenShapes();

// The corpus, the token shapes, and 1,024 bytes that end on a call of 64.
std::vector<Sample> StepSamples();

#endif
