// SPDX-License-Identifier: Zlib
#include "corpus.h"

#include <random>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Bytes that never equal their neighbour and are never 0x80: all literals.
Bytes Literals(size_t n)
{
    Bytes bytes;
    for (size_t i = 0; i < n; ++i)
        bytes += static_cast<char>(1 + i % 127);
    return bytes;
}

// Runs of the lengths around the longest token and page sizes, of values
// that include the marker, 00 and FF, each between two literals.
Bytes RunLengths()
{
    Bytes bytes;
    const char values[] = {'\x80', '\0', '\xff', 'r'};
    int i = 0;
    for (size_t length : {2, 3, 4, 250, 251, 252, 253, 255, 256, 257, 502, 503, 504})
        bytes += Bytes(length, values[i++ % 4]) + "-";
    return bytes;
}

// Stretches of literals as long as a page, give or take one, between runs.
Bytes PageLengths()
{
    Bytes bytes;
    for (size_t length : {255, 256, 257, 511, 512, 513})
        bytes += Literals(length) + Bytes(2, '\x80');
    return bytes;
}

// Runs of every length from `shortest` to `longest`, of values that
// include the marker, 00 and FF, one after the other: from 2 to 50 they
// take every length mod 16 and one to four passes through the fast Z80
// routine's unrolled fill; runs cross page boundaries all along.
Bytes RunsOfLengths(int shortest, int longest)
{
    const char values[] = {'\x80', '\0', '\xff', 'A', '\x7f'};
    Bytes bytes;
    for (int length = shortest; length <= longest; ++length)
        bytes.append(static_cast<size_t>(length), values[length % 5]);
    return bytes;
}

// Stretches of 0 to 17 literals between escapes: an unrolled literal loop
// meets the marker at each of its places.
Bytes LiteralStretches()
{
    Bytes bytes;
    for (int length = 0; length <= 17; ++length) {
        for (int i = 0; i < length; ++i)
            bytes += static_cast<char>(1 + (length + i) % 127);
        bytes += '\x80';
    }
    return bytes;
}

// Random runs and stretches of literals, half of them near 251 or 256 long.
Bytes Generated(unsigned seed, size_t size)
{
    std::mt19937 random(seed);
    Bytes data;
    while (data.size() < size) {
        const size_t length = random() % 2 ? 245 + random() % 16 : 1 + random() % 8;
        if (random() % 2) {
            const char value = random() % 3 == 0 ? '\x80' : static_cast<char>(random());
            data.append(length, value);
        } else {
            for (size_t i = 0; i < length; ++i)
                data += random() % 4 == 0 ? '\x80' : static_cast<char>(random());
        }
    }
    data.resize(size);
    return data;
}

// Short runs (2 to 40 long, half of them of the marker, 00 or FF) between
// stretches of 0 to 3 literals, with a long run now and then: a routine
// that keeps its index running on through the tokens meets each run with
// the index at every place in a page, the end of a page among them.
Bytes ShortRunsAndLiterals(unsigned seed, size_t size)
{
    std::mt19937 random(seed);
    const char special[] = {'\x80', '\0', '\xff'};
    Bytes data;
    while (data.size() < size) {
        const unsigned shape = random() % 10;
        if (shape < 5) {
            const char value = random() % 2 ? special[random() % 3] : static_cast<char>(random());
            data.append(2 + random() % 39, value);
        } else if (shape < 9) {
            for (unsigned i = random() % 4; i > 0; --i)
                data += random() % 3 == 0 ? '\x80' : static_cast<char>(random());
        } else {
            data.append(41 + random() % 219, static_cast<char>(random()));
        }
    }
    data.resize(size);
    return data;
}

// Runs `length` long (of the marker, 00, FF and a letter by turns), each
// followed by `literals` literals, `units` times: a routine whose index
// runs on through the tokens steps it by the odd size of a unit from run
// to run, so that a run meets every place of a page, the ends among them.
Bytes RunsAtEveryPlace(size_t length, size_t literals, size_t units)
{
    const char values[] = {'\x80', '\0', '\xff', 'R'};
    Bytes bytes;
    for (size_t u = 0; u < units; ++u) {
        bytes.append(length, values[u % 4]);
        for (size_t i = 0; i < literals; ++i)
            bytes += static_cast<char>('a' + (u + i) % 20);
    }
    return bytes;
}

}  // namespace

std::vector<Sample> Corpus()
{
    std::vector<Sample> corpus = {
        {"empty", ""},
        {"all_byte_values", ""},
        {"long_runs", Bytes(251, 'A') + Bytes(252, 'B') + Bytes(700, '\0') + "xy"},
        {"marker_runs", Bytes(1, '\x80') + "a" + Bytes(2, '\x80') + "b" + Bytes(300, '\x80')},
    };
    for (int v = 0; v < 256; ++v)
        corpus[1].data += static_cast<char>(v);
    std::mt19937 random(29);
    for (int n = 0; n < 5; ++n) {
        Bytes data;
        while (data.size() < 2500) {
            const int shape = static_cast<int>(random() % 4);
            const char value = random() % 5 == 0 ? '\x80' : static_cast<char>(random());
            data.append(shape == 0 ? 2 + random() % 300 : 1, value);
        }
        data.resize(2500);
        corpus.push_back({"mixed_" + std::to_string(n), data});
    }
    corpus.push_back({"run_lengths", RunLengths()});
    corpus.push_back({"page_lengths", PageLengths()});
    corpus.push_back({"literals_then_run", Literals(700) + Bytes(251, 'z')});
    corpus.push_back({"single_marker", Bytes(1, '\x80')});
    for (unsigned n = 0; n < 2; ++n)
        corpus.push_back({"near_pages_" + std::to_string(n), Generated(71 + n, 2900 + 61 * n)});
    corpus.push_back({"runs_of_every_short_length", RunsOfLengths(2, 50)});
    corpus.push_back({"runs_of_245_to_255", RunsOfLengths(245, 255)});
    corpus.push_back({"literal_stretches_between_escapes", LiteralStretches()});
    corpus.push_back({"literals_only", Literals(1021)});
    for (unsigned n = 0; n < 2; ++n)
        corpus.push_back({"short_runs_and_literals_" + std::to_string(n), ShortRunsAndLiterals(17 + n, 2800)});
    corpus.push_back({"runs_of_2_and_3_at_every_place", RunsAtEveryPlace(2, 1, 256) + RunsAtEveryPlace(3, 2, 256)});
    corpus.push_back({"runs_of_4_at_every_place", RunsAtEveryPlace(4, 1, 256)});
    return corpus;
}

void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

Packed PackSample(const TempDir& dir, const Bytes& data)
{
    const std::string in = dir / "in.bin";
    WriteFile(in, data);
    Packed packed;
    const std::pair<const char*, const char*> outputs[] = {
        {"listing.asm", "1"}, {"listing.inc", "2"}, {"stream.bin", "3"}};
    for (const auto& [file, mode] : outputs) {
        const RunResult r = RunZorez({in, dir / file, "0", mode});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    const RunResult host = RunUnpack({dir / "stream.bin", dir / "host.bin"});
    EXPECT_EQ(host.exitCode, 0) << host.out;
    packed.stream = ReadFile(dir / "stream.bin");
    packed.expected = ReadFile(dir / "host.bin");
    const size_t at = host.out.find("margin: ");
    if (at == std::string::npos)
        ADD_FAILURE() << "no margin in: " << host.out;
    else
        packed.margin = std::stoul(host.out.substr(at + 8));
    return packed;
}
