// SPDX-License-Identifier: Zlib
#include "step_cases.h"

#include <random>

// Builds the byte streams and the budget lists that step tests run through. The shapes made of
// runs change the byte from one run to the next, so neighbouring runs do not merge. StepInputs
// appends the shapes to the corpus; Schedules makes the lists that Budget reads in a circle and
// DoneStep adds up.
std::vector<Sample> TokenShapes()
{
    Bytes literals, escapes, twos, threes, longest, markers, mixed;
    for (int i = 0; i < 300; ++i)
        literals += static_cast<char>(1 + i % 127);
    escapes = Bytes(1, '\x80');
    for (int i = 0; i < 150; ++i)
        escapes += Bytes(1, static_cast<char>(1 + i % 127)) + '\x80';
    for (int i = 0; i < 100; ++i) {
        twos += Bytes(2, static_cast<char>(i % 2 ? 'a' : '\0'));
        threes += Bytes(3, static_cast<char>(i % 2 ? 'b' : '\xff'));
        markers += Bytes(2 + i % 5, '\x80') + "m";
    }
    for (int i = 0; i < 6; ++i)
        longest += Bytes(251, static_cast<char>('c' + i));
    for (int i = 0; i < 10; ++i)
        mixed += Bytes(1, static_cast<char>('d' + i % 3)) + '\x80' + Bytes(2 + i % 3, 'e') + Bytes(251, 'f');
    return {{"shape_literals", literals}, {"shape_escapes", escapes},     {"shape_runs_of_2", twos},
            {"shape_runs_of_3", threes},  {"shape_runs_of_251", longest}, {"shape_marker_runs", markers},
            {"shape_mixed", mixed}};
}

std::vector<Sample> StepInputs()
{
    std::vector<Sample> inputs = Corpus();
    for (Sample& s : TokenShapes())
        inputs.push_back(s);
    return inputs;
}

void PrintTo(const Schedule& s, std::ostream* os)
{
    *os << s.name;
}

std::vector<Schedule> Schedules(bool wide)
{
    std::vector<Schedule> schedules = {
        {"budget_1", {1}}, {"budget_2", {2}},     {"budget_3", {3}},
        {"budget_7", {7}}, {"budget_255", {255}}, {"budgets_0_and_1", {0, 1}},
    };
    // The fixed seed gives the same budgets on every run.
    std::mt19937 random(61);
    for (int k = 0; k < 2; ++k) {
        Schedule mix{"random_budgets_" + std::to_string(k), {}};
        for (int i = 0; i < 97; ++i)
            mix.budgets.push_back(random() % 4 == 0 ? random() % 4 : random() % 256);
        schedules.push_back(mix);
    }
    // Drawn last, so the eight schedules before it are the same with or without `wide`.
    if (wide) {
        Schedule mix{"random_wide_budgets", {}};
        for (int i = 0; i < 31; ++i)
            mix.budgets.push_back(random() % 3 == 0 ? random() % 8 : random() % 5000);
        schedules.push_back(mix);
        schedules.push_back({"budget_65535", {65535}});
    }
    return schedules;
}

unsigned Budget(const Schedule& s, size_t k)
{
    // The list must not be empty. For {0, 1}, steps 1, 2 and 3 get 0, 1 and 0.
    return s.budgets[(k - 1) % s.budgets.size()];
}

size_t DoneStep(const Schedule& s, size_t size)
{
    size_t k = 1, total = Budget(s, 1);
    // For {0, 1} and size 2 the totals run 0, 1, 1, 2, giving step 4. Budgets that are all 0 would
    // loop forever.
    while (total < size)
        total += Budget(s, ++k);
    return k;
}
