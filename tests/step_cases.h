// SPDX-License-Identifier: Zlib
// What every resumable depacker is proven on: streams of each token
// shape, and the budgets its steps are called with.
#ifndef ZOREZ_TESTS_STEP_CASES_H
#define ZOREZ_TESTS_STEP_CASES_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "corpus.h"

// Inputs made of one token shape each, repeated, so that every budget
// stops a step at each place in that token: literals, escapes, runs of 2,
// 3 and 251, runs of 0x80 and stretches of each between the others.
std::vector<Sample> TokenShapes();

// The corpus and the token shapes.
std::vector<Sample> StepInputs();

// Budgets of successive steps, repeated until the stream is done.
struct Schedule {
    std::string name;
    std::vector<unsigned> budgets;
};

void PrintTo(const Schedule& s, std::ostream* os);

// 1, 2, 3, 7 and 255 a step; 0 and 1 in turn; random mixes of 0 to 255
// (and, `wide`, of budgets past 255 too).
std::vector<Schedule> Schedules(bool wide);

// The step (from 1 on) that writes the last of `size` bytes and so
// returns done: the first whose budgets, summed from the first step's,
// reach `size`; 1 for no bytes.
size_t DoneStep(const Schedule& s, size_t size);

// The budget of step k (from 1 on).
unsigned Budget(const Schedule& s, size_t k);

#endif
