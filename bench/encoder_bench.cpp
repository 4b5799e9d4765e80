// SPDX-License-Identifier: Zlib
// The encoder in each export mode over the generated corpora, in bytes of
// input per second. Output goes to /dev/null through a stdio stream, as
// the program's own output goes to its file.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "synthetic.h"
#include "encoder.h"
#include "sink.h"

namespace {

const size_t CorpusSize = 4 << 20;

const std::string& Corpus(SyntheticKind kind)
{
    static std::vector<std::string> corpora(3);
    std::string& corpus = corpora[static_cast<size_t>(kind)];
    if (corpus.empty())
        corpus = MakeSynthetic(kind, CorpusSize);
    return corpus;
}

void Encode(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::string& corpus = Corpus(static_cast<SyntheticKind>(state.range(1)));
    const auto* data = reinterpret_cast<const unsigned char*>(corpus.data());
    const int32_t length = static_cast<int32_t>(corpus.size());
    static char buffer[1 << 18];
    FILE* sink = fopen("/dev/null", "wb");
    setvbuf(sink, buffer, _IOFBF, sizeof buffer);
    for (auto _ : state) {
        SetExportMode(mode);
        EncodeRange(data, length, 0, length, sink);
        WriteEndMarker(sink);
        fflush(sink);
    }
    fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    static const char* const modes[] = {"", "asm", "c", "binary"};
    static const char* const kinds[] = {"random", "graphics", "zeros"};
    state.SetLabel(std::string(modes[mode]) + "/" + kinds[state.range(1)]);
}

BENCHMARK(Encode)->ArgsProduct({{1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
