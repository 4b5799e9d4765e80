// SPDX-License-Identifier: Zlib
// The C depacker's resumable form, on the host: for every sample and
// every schedule of budgets, each begin (into RAM, through a sink, their
// checked twins, in place) gives back exactly what the one-shot form
// gives, writes exactly the bytes its budget allows each step, returns
// done in the step the end rule names and not before, and touches nothing
// beside its destination and its state. The checked steps meet every
// fault of a bad stream as the one-shot checked form does.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "corpus.h"
#include "pack.h"
#include "step_cases.h"
#include "zorez_depack.h"

namespace {

// Must stay a multiple of the strictest fundamental alignment, since GuardedState places the state
// this many bytes into an aligned block.
const size_t Guard = 32;  // bytes watched on either side of a destination and of a state

// A buffer with guard bytes on both sides of its `size` bytes.
struct Guarded {
    // The pattern fills the inside too, not just the guards. A destination nothing has written to
    // therefore equals the inside of a fresh Guarded of the same size, which the tests use to show
    // that a call wrote nothing.
    explicit Guarded(size_t size) : size(size), bytes(size + 2 * Guard, '\0')
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(GuardBytes[i % GuardBytes.size()]);
    }
    unsigned char* Data()
    {
        // With a size of 0 this still points at a real byte, the first of the rear guard, so the
        // pointer is never null and a write through it shows up as a changed guard.
        return reinterpret_cast<unsigned char*>(&bytes[Guard]);
    }
    Bytes Inside() const
    {
        return bytes.substr(Guard, size);
    }
    // Empty when both guards hold what they held.
    std::string GuardsChanged() const
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i >= Guard && i < Guard + size)
                continue;
            // The offset in the message counts from the start of the destination: -1 is the byte
            // just before it, and `size` is the first byte past its end.
            if (bytes[i] != GuardBytes[i % GuardBytes.size()])
                return "guard byte " + std::to_string(static_cast<long>(i) - static_cast<long>(Guard)) +
                       " changed";
        }
        return "";
    }
    size_t size;
    Bytes bytes;
};

// The state between guards, aligned as the type wants.
struct GuardedState {
    GuardedState()
    {
        // The state itself starts as 0xA5 bytes rather than zeros, so a begin that leaves a field
        // unset works on garbage instead of a lucky zero. The rear guard gets another value, 0x5A.
        memset(block, 0xA5, sizeof block);
        memset(block + Guard + sizeof(zorez_depack_state), 0x5A, Guard);
    }
    zorez_depack_state* State()
    {
        return reinterpret_cast<zorez_depack_state*>(block + Guard);
    }
    bool Intact() const
    {
        // Front and rear guards are walked together, and the state between them is left out
        // because the steps are free to change it.
        for (size_t i = 0; i < Guard; ++i)
            if (block[i] != 0xA5 || block[Guard + sizeof(zorez_depack_state) + i] != 0x5A)
                return false;
        return true;
    }
    alignas(std::max_align_t) unsigned char block[2 * Guard + sizeof(zorez_depack_state)];
};

// Gathers what a sink receives. It has to outlive the stepping, as the state is begun with a
// pointer to it.
struct Collected {
    Bytes bytes;
};

// The sink callback: `context` is the Collected handed to begin, and the bytes are appended in the
// order they come.
void Collect(void* context, unsigned char byte)
{
    static_cast<Collected*>(context)->bytes += static_cast<char>(byte);
}

// InPlace and InPlaceChecked call the same begins as Ram and CheckedRam; what differs is that
// their source lies inside the destination buffer. CheckedCount passes a null destination and a
// capacity of 0.
enum class Form { Ram, Sink, CheckedRam, CheckedSink, CheckedCount, InPlace, InPlaceChecked };

struct FormCase {
    const char* name;
    Form form;
};

const FormCase Forms[] = {
    {"into RAM", Form::Ram},
    {"through a sink", Form::Sink},
    {"checked, into RAM", Form::CheckedRam},
    {"checked, through a sink", Form::CheckedSink},
    {"checked, counting only", Form::CheckedCount},
    {"in place", Form::InPlace},
    {"checked, in place", Form::InPlaceChecked},
};

// Runs one form over one schedule and checks each step.
void StepThrough(const Packed& packed, const FormCase& form, const Schedule& schedule)
{
    SCOPED_TRACE(testing::Message() << form.name << ", " << schedule.name);
    const size_t size = packed.expected.size();
    // In place, the buffer is longer than the output by the sample's margin and the stream sits at
    // its very end. With 100 bytes of output, a margin of 5 and a stream of 60, the area is 105,
    // the stream fills 45 to 104 and the output is to fill 0 to 99.
    const bool inPlace = form.form == Form::InPlace || form.form == Form::InPlaceChecked;
    const size_t area = size + (inPlace ? packed.margin : 0);
    Guarded out(area);
    Collected sunk;
    GuardedState guarded;
    zorez_depack_state* state = guarded.State();
    const size_t from = area - packed.stream.size();
    // A heap block of exactly the stream's length, so a memory checker can catch a read past the
    // last packed byte.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[packed.stream.size()]);
    memcpy(exact.get(), packed.stream.data(), packed.stream.size());
    const unsigned char* src = exact.get();
    if (inPlace) {
        // `from` is an unsigned difference and wraps if the stream is longer than the area. It is
        // used only in place, after this check.
        ASSERT_GE(area, packed.stream.size());
        memcpy(out.Data() + from, packed.stream.data(), packed.stream.size());
        src = out.Data() + from;
    }
    switch (form.form) {
    case Form::Ram:
    case Form::InPlace: zorez_depack_begin(state, src, out.Data()); break;
    case Form::Sink: zorez_depack_begin_sink(state, src, Collect, &sunk); break;
    case Form::CheckedRam:
        zorez_depack_begin_checked(state, src, packed.stream.size(), out.Data(), size);
        break;
    case Form::InPlaceChecked:
        // The capacity is the output size, not the area: the margin is room for the packed bytes,
        // not for output.
        zorez_depack_begin_checked(state, src, packed.stream.size(), out.Data(), size);
        break;
    case Form::CheckedSink:
        zorez_depack_begin_checked_sink(state, src, packed.stream.size(), Collect, &sunk, size);
        break;
    case Form::CheckedCount: zorez_depack_begin_checked(state, src, packed.stream.size(), nullptr, 0); break;
    }
    // Begin may only set up the state. Out of place the buffer must still hold the guard pattern;
    // in place the stream must still be whole at its end.
    ASSERT_EQ(out.Inside(),
              inPlace ? Bytes(out.Inside().substr(0, from)) + packed.stream : Guarded(area).Inside())
        << "begin wrote";
    const size_t doneStep = DoneStep(schedule, size);
    size_t total = 0;
    // Goes two steps past the expected end to see that a finished state keeps saying done and
    // writes nothing more. With 10 bytes and a budget of 4, `want` runs 4, 8, 10, then stays at
    // 10.
    for (size_t k = 1; k <= doneStep + 2; ++k) {
        const unsigned n = Budget(schedule, k);
        const size_t before = state->written;
        const zorez_depack_result r = zorez_depack_step_checked(state, n);
        total += n;
        const size_t want = total < size ? total : size;
        ASSERT_EQ(state->written, want) << "bytes written after step " << k << " of budget " << n;
        ASSERT_LE(state->written - before, n);
        ASSERT_EQ(r, k >= doneStep ? ZOREZ_DEPACK_DONE : ZOREZ_DEPACK_MORE)
            << "step " << k << " of budget " << n;
        if (k >= doneStep) {
            // The unchecked step must also report the end, whichever begin set up the state. The
            // next round's count of bytes written would show it if this call wrote something.
            EXPECT_NE(zorez_depack_step(state, n), 0) << "a step after done";
        }
        ASSERT_TRUE(guarded.Intact()) << "bytes beside the state changed";
    }
    EXPECT_EQ(state->written, size);
    EXPECT_EQ(state->read, packed.stream.size()) << "bytes read, the end marker included";
    if (form.form == Form::Sink || form.form == Form::CheckedSink) {
        EXPECT_EQ(Mismatch(sunk.bytes, packed.expected), "");
    } else if (form.form != Form::CheckedCount) {
        // Only the first `size` bytes are output; in place, the margin behind them may still hold
        // packed bytes.
        EXPECT_EQ(Mismatch(out.Inside().substr(0, size), packed.expected), "");
        if (!inPlace) {
            EXPECT_EQ(state->dst, out.Data() + size) << "the state's destination past the last byte";
        }
    } else {
        // The buffer was never given to this begin, so the whole pattern must be there, while
        // state->written has still counted up to the full size.
        EXPECT_EQ(out.Inside(), Guarded(area).Inside()) << "counting wrote";
    }
    EXPECT_EQ(out.GuardsChanged(), "");
}

// googletest builds a new fixture for each sample, so each one packs in a directory object of its
// own.
class CStep : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
};

TEST_P(CStep, every_form_should_unpack_as_the_one_shot_form_whatever_the_budgets)
{
    const Packed packed = PackSample(dir, GetParam().data);
    // A fatal assertion in a helper returns only from that helper, so a failed packing has to be
    // caught here before its result is used.
    ASSERT_FALSE(HasFailure());
    // The one-shot form is the reference.
    Guarded once(packed.expected.size());
    // The one-shot form returns the address just past the last byte it wrote, which gives the
    // length to check.
    const unsigned char* end =
        zorez_depack(reinterpret_cast<const unsigned char*>(packed.stream.data()), once.Data());
    ASSERT_EQ(end, once.Data() + packed.expected.size());
    ASSERT_EQ(once.Inside(), packed.expected);
    for (const Schedule& schedule : Schedules(true))
        for (const FormCase& form : Forms)
            StepThrough(packed, form, schedule);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CStep, testing::ValuesIn(StepInputs()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// Bad streams: every checked step meets the fault the one-shot checked
// form meets, with the same counts, whatever the budgets, and keeps it.
struct BadStream {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    Bytes stream;
    size_t capacity;
};

// googletest finds this by argument lookup and prints the name in failures instead of the object's
// raw bytes.
void PrintTo(const BadStream& b, std::ostream* os)
{
    *os << b.name;
}

class CStepFaults : public testing::TestWithParam<BadStream> {};

TEST_P(CStepFaults, checked_steps_should_meet_the_fault_the_one_shot_form_meets)
{
    const BadStream& bad = GetParam();
    std::unique_ptr<unsigned char[]> src(new unsigned char[bad.stream.size() + 1]);
    memcpy(src.get(), bad.stream.data(), bad.stream.size());
    Guarded once(bad.capacity);
    size_t read = 0, written = 0;
    // Fault, bytes read and bytes written of this one call are the reference for every schedule
    // below. Faults are the negative results, so the assertion after it rejects a case that
    // unpacks cleanly.
    const zorez_depack_result want =
        zorez_depack_checked(src.get(), bad.stream.size(), once.Data(), bad.capacity, &read, &written);
    ASSERT_LT(want, 0) << "the case is a bad stream";
    for (const Schedule& schedule : Schedules(false)) {
        for (bool sink : {false, true}) {
            SCOPED_TRACE(testing::Message() << schedule.name << (sink ? ", through a sink" : ", into RAM"));
            Guarded out(bad.capacity);
            Collected sunk;
            GuardedState guarded;
            zorez_depack_state* state = guarded.State();
            if (sink)
                zorez_depack_begin_checked_sink(state, src.get(), bad.stream.size(), Collect, &sunk,
                                                bad.capacity);
            else
                zorez_depack_begin_checked(state, src.get(), bad.stream.size(), out.Data(), bad.capacity);
            zorez_depack_result r = ZOREZ_DEPACK_MORE;
            size_t k = 0, total = 0;
            // The cap turns a state that never finishes into a failure instead of a hang: `r` is
            // then still ZOREZ_DEPACK_MORE and differs from `want`.
            while (r == ZOREZ_DEPACK_MORE && k < 100000) {
                const unsigned n = Budget(schedule, ++k);
                r = zorez_depack_step_checked(state, n);
                total += n;
                if (r == ZOREZ_DEPACK_MORE) {
                    // Holds only for steps that go on. The faulting step may stop short: with 8
                    // bytes to write before the fault and a budget of 5, the second step brings
                    // `total` to 10 but `written` only to 8.
                    ASSERT_EQ(state->written, total) << "a step that goes on wrote all its budget";
                }
            }
            EXPECT_EQ(r, want);
            EXPECT_EQ(state->read, read);
            EXPECT_EQ(state->written, written);
            EXPECT_EQ(zorez_depack_step_checked(state, 255), want) << "the fault is kept";
            // The unchecked step has to return nonzero on a failed state too, so a loop that runs
            // until nonzero ends.
            EXPECT_NE(zorez_depack_step(state, 255), 0);
            EXPECT_EQ(state->written, written) << "a step after the fault wrote";
            // The sink's bytes are compared whole, so one byte too many shows up as well; in RAM
            // the comparison covers the part counted as written.
            const Bytes got = sink ? sunk.bytes : out.Inside().substr(0, written);
            EXPECT_EQ(Mismatch(got, once.Inside().substr(0, written)), "");
            EXPECT_EQ(out.GuardsChanged(), "");
            EXPECT_TRUE(guarded.Intact());
        }
    }
}

// Each case keeps other faults out of the way. count_252 has room for 300, more than the literal
// and 252 bytes need, so the count itself is what fails. The cases about room end in a full
// EndMarker and fail on capacity alone: ten literals against 7, or a literal and a run of count 10
// against 8. In no_room_at_all the capacity is 0 but the destination is not null, which sets it
// apart from the counting form.
INSTANTIATE_TEST_SUITE_P(
    Cases, CStepFaults,
    testing::Values(BadStream{"nothing_at_all", "", 10}, BadStream{"no_end", "ABCDEFGH", 20},
                    BadStream{"a_lone_marker_at_the_end", Hex({0x41, 0x42, 0x80}), 10},
                    BadStream{"a_run_without_its_value", Hex({0x41, 0x80, 5}), 10},
                    BadStream{"half_an_end_marker", Hex({0x41, 0x80, 0xFF}), 10},
                    BadStream{"three_quarters_of_an_end_marker", Hex({0x41, 0x80, 0xFF, 0x80}), 10},
                    BadStream{"count_1", Hex({0x41, 0x42, 0x80, 1, 0x41}) + EndMarker, 10},
                    BadStream{"count_252", Hex({0x41, 0x80, 252, 0x41}) + EndMarker, 300},
                    BadStream{"an_end_marker_not_doubled", Hex({0x41, 0x80, 0xFF, 0x41, 0xFF}), 10},
                    BadStream{"a_run_past_the_room", Hex({0x41, 0x80, 10, 0x42}) + EndMarker, 8},
                    BadStream{"literals_past_the_room", Bytes("ABCDEFGHIJ") + EndMarker, 7},
                    BadStream{"no_room_at_all", Bytes("A") + EndMarker, 0}),
    [](const testing::TestParamInfo<BadStream>& info) { return std::string(info.param.name); });

// The end rule on its own: the steps of a known size.
TEST(CStepEnd, an_output_of_1024_bytes_at_64_a_step_should_take_16_steps)
{
    const Bytes data = RandomBytes(1024);
    const Bytes stream = Pack(data, 3);
    Guarded out(data.size());
    zorez_depack_state state;
    zorez_depack_begin(&state, reinterpret_cast<const unsigned char*>(stream.data()), out.Data());
    // Starts at 1 because the loop body counts only the calls that return 0, and the call that
    // says done is a step as well.
    int steps = 1;
    while (!zorez_depack_step(&state, 64) && steps < 100)
        ++steps;
    // 1024 / 64 is exactly 16, so the last budget is used up by the last byte. That same step must
    // already say done, without a 17th that writes nothing.
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(out.Inside(), data);
}

TEST(CStepEnd, a_step_of_budget_0_should_say_done_only_before_the_end_marker)
{
    const Bytes stream = Pack("AB", 3);
    Guarded out(2);
    zorez_depack_state state;
    zorez_depack_begin(&state, reinterpret_cast<const unsigned char*>(stream.data()), out.Data());
    EXPECT_EQ(zorez_depack_step(&state, 0), 0) << "before A";
    EXPECT_EQ(zorez_depack_step(&state, 1), 0) << "A written, B next";
    EXPECT_EQ(zorez_depack_step(&state, 0), 0) << "still before B";
    EXPECT_NE(zorez_depack_step(&state, 1), 0) << "B written, the end marker next";
    EXPECT_NE(zorez_depack_step(&state, 0), 0);
    EXPECT_EQ(out.Inside(), "AB");
    // Begin on a used state starts over. The stream is now the end marker alone, so there is
    // nothing to write and even a budget of 0 is enough to finish.
    zorez_depack_begin(&state, reinterpret_cast<const unsigned char*>(EndMarker.data()), out.Data());
    EXPECT_NE(zorez_depack_step(&state, 0), 0) << "an empty stream is done at once";
    EXPECT_EQ(out.GuardsChanged(), "");
}

}  // namespace
