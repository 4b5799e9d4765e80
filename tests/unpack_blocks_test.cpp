// SPDX-License-Identifier: Zlib
// zorez-unpack where its blocks meet: it reads the packed file 64 KiB at a
// time, writes what it decodes 512 KiB at a time and takes a listing's
// values 4096 at a time, so tokens, literal stretches and faults fall
// across those edges. Streams are made token by token here, so that
// every token's place is known; what each unpacks to is what the C
// depacker makes of it, the printed margin must be the least that lets
// the stream unpack over itself, and every fault is named at its place,
// however far into the file.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inputs.h"
#include "support.h"
#include "zorez_depack.h"

namespace {

const size_t Block = 65536;          // the bytes read at a time
const size_t OutputBlock = 524288;   // the bytes written at a time

// A stream and where each of its tokens starts; the end marker is the
// last token.
struct Stream {
    Bytes bytes;
    std::vector<size_t> starts;
};

void AddLiterals(Stream* stream, const Bytes& literals)
{
    for (char c : literals) {
        stream->starts.push_back(stream->bytes.size());
        stream->bytes += c == '\x80' ? Bytes("\x80\x00", 2) : Bytes(1, c);
    }
}

void AddRun(Stream* stream, size_t count, char value)
{
    stream->starts.push_back(stream->bytes.size());
    stream->bytes += Bytes("\x80", 1) + static_cast<char>(count) + value;
}

void AddEnd(Stream* stream)
{
    stream->starts.push_back(stream->bytes.size());
    stream->bytes += EndMarker;
}

// `count` literal bytes that are never the marker.
Bytes PlainLiterals(size_t count)
{
    Bytes literals;
    for (size_t i = 0; i < count; ++i)
        literals += static_cast<char>('A' + i % 26);
    return literals;
}

// Tokens at random, then the end marker: stretches of up to `longest`
// literals (one in `markerOneIn` of them 0x80, escaped; none when it is
// 0), runs of 2 to 251 of any value.
Stream RandomTokens(unsigned seed, size_t tokens, size_t longest, unsigned markerOneIn = 8)
{
    std::mt19937 random(seed);
    Stream stream;
    for (size_t i = 0; i < tokens; ++i) {
        if (random() % 3 == 0) {
            AddRun(&stream, 2 + random() % 250, static_cast<char>(random()));
        } else {
            Bytes literals;
            for (size_t n = 1 + random() % longest; n > 0; --n) {
                const unsigned other = random() % 255;  // any byte but 0x80
                literals += static_cast<char>(
                    markerOneIn && random() % markerOneIn == 0 ? 0x80 : other + (other >= 0x80));
            }
            AddLiterals(&stream, literals);
        }
    }
    AddEnd(&stream);
    return stream;
}

// `prefix` plain literals, then `tokens` in the stream's own bytes, then
// the end marker: the tokens fall where the prefix ends.
Stream AfterLiterals(size_t prefix, const Bytes& tokens)
{
    Stream stream;
    AddLiterals(&stream, PlainLiterals(prefix));
    stream.starts.push_back(stream.bytes.size());
    stream.bytes += tokens;
    AddEnd(&stream);
    return stream;
}

// What the C depacker makes of a whole stream; fails the test when it
// refuses it.
Bytes Depacked(const Bytes& stream)
{
    const auto* src = reinterpret_cast<const unsigned char*>(stream.data());
    size_t read = 0, size = 0;
    EXPECT_EQ(zorez_depack_checked(src, stream.size(), nullptr, 0, &read, &size), ZOREZ_DEPACK_DONE);
    std::vector<unsigned char> out(size + 1);
    size_t written = 0;
    EXPECT_EQ(zorez_depack_checked(src, stream.size(), out.data(), size, &read, &written), ZOREZ_DEPACK_DONE);
    EXPECT_EQ(read, stream.size());
    return Bytes(reinterpret_cast<char*>(out.data()), written);
}

// True when `stream`, laid at the end of an area of `size` (what it
// unpacks to) plus `margin` bytes, unpacks over itself: a depacker reads
// each token whole before it writes the token's bytes from the area's
// start on, so each token, the end marker too, must still be there when
// it is read.
bool UnpacksOverItself(const Bytes& stream, size_t size, long margin)
{
    const long long at = static_cast<long long>(size) + margin - static_cast<long long>(stream.size());
    if (at < 0)
        return false;
    long long written = 0;
    for (size_t read = 0; read < stream.size();) {
        if (written > at + static_cast<long long>(read))
            return false;
        const unsigned char byte = static_cast<unsigned char>(stream[read]);
        const unsigned char code =
            read + 1 < stream.size() ? static_cast<unsigned char>(stream[read + 1]) : 0;
        if (byte != 0x80) {
            written += 1, read += 1;
        } else if (code == 0x00) {
            written += 1, read += 2;
        } else if (code == 0xFF) {
            return true;
        } else {
            written += code, read += 3;
        }
    }
    return false;
}

// The number in the line "In-place margin: N bytes".
long PrintedMargin(const std::string& console)
{
    const std::string label = "In-place margin: ";
    const size_t at = console.find(label);
    return at == std::string::npos ? -1 : std::stol(console.substr(at + label.size()));
}

// The report's first line, as the README shows it.
std::string Unpacked(const std::string& packed, const std::string& form, size_t packedSize,
                     const std::string& out, size_t size)
{
    return "Unpacked " + packed + " (" + form + ", " + std::to_string(packedSize) + " bytes) into " + out +
           " : " + std::to_string(size) + " bytes\n";
}

// A place in a listing: line and column, from 1.
struct Place {
    size_t line, column;
};

// A listing of a stream's bytes, with the place of each value.
struct Listing {
    Bytes text;
    std::vector<Place> places;
    bool isAsm;  // it holds a ".db" or a '#'
};

// How a listing is written.
enum class Style {
    Asm,    // as zorez writes it: ".db #0x41,#0x42", sixteen to a line, LF
    CCrlf,  // as zorez writes C, with CR LF line ends
    Mixed   // any shape a value and its separators may take, any line ends
};

// Writes the listing of `bytes`; the value at `junkAt` (when it is one of
// them) is written as "0xg1", which is no value.
struct ListingWriter {
    Listing listing{{}, {}, false};
    size_t line = 1, lineStart = 0;

    void Put(const std::string& text)
    {
        listing.text += text;
    }
    // Line ends: LF, CR, and CR LF as one.
    void LineEnd(const std::string& ends)
    {
        Put(ends);
        for (size_t i = 0; i < ends.size(); ++i)
            if (ends[i] == '\n' || ends[i] == '\r') {
                i += ends[i] == '\r' && i + 1 < ends.size() && ends[i + 1] == '\n';
                ++line;
            }
        lineStart = listing.text.size();
    }
    void Value(const std::string& prefix, const std::string& hex)
    {
        listing.places.push_back({line, listing.text.size() - lineStart + 1});
        Put(prefix + hex);
    }
};

Listing ListingOf(const Bytes& bytes, Style style, unsigned seed, size_t junkAt = SIZE_MAX)
{
    std::mt19937 random(seed);
    ListingWriter w;
    const char* digits = "0123456789abcdef";
    const char* upper = "0123456789ABCDEF";
    const std::string crlf = "\r\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char v = static_cast<unsigned char>(bytes[i]);
        const bool mixed = style == Style::Mixed;
        const char* d = mixed && random() % 4 == 0 ? upper : digits;
        std::string hex = std::string(1, d[v >> 4]) + d[v & 15];
        if (i == junkAt)
            hex = "g1";
        if (i % 16 == 0) {
            const std::string ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\n\r"};
            w.LineEnd(style == Style::Asm ? "\n" : style == Style::CCrlf ? crlf : ends[random() % 6]);
            if (style == Style::Asm || (mixed && random() % 2 == 0)) {
                w.Put(".db ");
                w.listing.isAsm = true;
            }
        }
        if (style == Style::Asm) {
            if (i % 16 != 0)
                w.Put(",");
            w.Value("#0x", hex);
        } else if (style == Style::CCrlf) {
            w.Put(" ");
            w.Value("0x", hex);
            w.Put(",");
        } else {
            const std::string separators[] = {" ", "\t", ",", ", ", " ,\t", ""};
            w.Put(separators[random() % (i % 16 == 0 ? 6 : 5)]);
            const bool hash = random() % 3 == 0;
            w.listing.isAsm = w.listing.isAsm || hash;
            w.Value(std::string(hash ? "#" : "") + (random() % 5 == 0 ? "0X" : "0x"), hex);
        }
    }
    return w.listing;
}

// ---------------------------------------------------------------------
// Whole streams come back as the C depacker unpacks them, in every form,
// with the least margin.

struct RoundTrip {
    const char* name;
    Stream (*make)();
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class UnpackAcrossBlocks : public testing::TestWithParam<RoundTrip> {
protected:
    TempDir dir;
    std::string packed = dir / "packed", out = dir / "out.bin";
};

TEST_P(UnpackAcrossBlocks, should_unpack_every_form_as_the_c_depacker_does_with_the_least_margin)
{
    const Stream stream = GetParam().make();
    const Bytes expected = Depacked(stream.bytes);
    ASSERT_FALSE(HasFailure());

    struct Form {
        const char* form;
        Bytes text;
    };
    std::vector<Form> forms = {{"binary stream", stream.bytes}};
    for (Style style : {Style::Asm, Style::CCrlf, Style::Mixed}) {
        const Listing listing = ListingOf(stream.bytes, style, 7);
        forms.push_back({listing.isAsm ? "ASM listing" : "C listing", listing.text});
    }
    for (const Form& form : forms) {
        SCOPED_TRACE(form.form);
        WriteFile(packed, form.text);
        const RunResult r = RunUnpack({packed, out});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
                  Unpacked(packed, form.form, stream.bytes.size(), out, expected.size()));
        const Bytes unpacked = ReadFile(out);
        EXPECT_TRUE(unpacked == expected) << Mismatch(unpacked, expected);
        const long margin = PrintedMargin(r.out);
        EXPECT_TRUE(UnpacksOverItself(stream.bytes, expected.size(), margin)) << margin;
        EXPECT_FALSE(UnpacksOverItself(stream.bytes, expected.size(), margin - 1)) << margin;
    }
}

// Literals to just before the end of the first block read, then a token
// that the block's end cuts after `inFirst` of its bytes.
Stream Cut(size_t inFirst, const Bytes& token)
{
    return AfterLiterals(Block - inFirst, token + "XYZ");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackAcrossBlocks,
    testing::Values(
        RoundTrip{"random_tokens_over_many_blocks", [] { return RandomTokens(1, 60000, 40); }},
        RoundTrip{"literal_stretches_longer_than_a_block", [] { return RandomTokens(2, 12, 150000, 0); }},
        RoundTrip{"short_tokens_only", [] { return RandomTokens(3, 200000, 1); }},
        RoundTrip{"run_whose_marker_ends_the_first_block", [] { return Cut(1, "\x80\xfb\x41"); }},
        RoundTrip{"run_whose_count_ends_the_first_block", [] { return Cut(2, "\x80\xfb\x41"); }},
        RoundTrip{"run_that_ends_the_first_block", [] { return Cut(3, "\x80\xfb\x41"); }},
        RoundTrip{"escape_cut_by_the_first_block", [] { return Cut(1, Bytes("\x80\x00", 2)); }},
        RoundTrip{"end_marker_cut_after_one_byte", [] { return AfterLiterals(Block - 1, ""); }},
        RoundTrip{"end_marker_cut_after_two_bytes", [] { return AfterLiterals(Block - 2, ""); }},
        RoundTrip{"end_marker_cut_after_three_bytes", [] { return AfterLiterals(Block - 3, ""); }},
        RoundTrip{"run_across_the_first_output_block",
                  [] { return AfterLiterals(OutputBlock - 5, "\x80\xfb\x80"); }},
        RoundTrip{"escape_that_fills_the_first_output_block",
                  [] { return AfterLiterals(OutputBlock - 1, Bytes("\x80\x00", 2) + "Q"); }},
        RoundTrip{"literals_that_fill_the_first_output_block_then_a_run",
                  [] { return AfterLiterals(OutputBlock, "\x80\x02\x07"); }}),
    testing::PrintToStringParamName());

// What zorez packs comes back with the least margin too, in every mode.
TEST(UnpackWhatZorezPacked, should_print_the_least_margin_for_any_input)
{
    TempDir dir;
    const std::string in = dir / "in.bin", packed = dir / "packed", out = dir / "out.bin";
    std::mt19937 random(41);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const Bytes data = RunRichInput(random, round % 3 == 0 ? 300000 : random() % 20000);
        WriteFile(in, data);
        ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
        const Bytes stream = ReadFile(packed);
        for (const char* mode : {"3", "1", "2"}) {
            SCOPED_TRACE(mode);
            ASSERT_EQ(RunZorez({in, packed, "0", mode}).exitCode, 0);
            const RunResult r = RunUnpack({packed, out});
            ASSERT_EQ(r.exitCode, 0) << r.out;
            ASSERT_TRUE(ReadFile(out) == data);
            const long margin = PrintedMargin(r.out);
            EXPECT_TRUE(UnpacksOverItself(stream, data.size(), margin)) << margin;
            EXPECT_FALSE(UnpacksOverItself(stream, data.size(), margin - 1)) << margin;
        }
    }
}

// ---------------------------------------------------------------------
// Faults far into the file are named at their place.

struct FarFault {
    const char* name;
    // The packed file and the refusal, after "ERROR! :: ", with {in} for
    // its path.
    void (*make)(Bytes* packed, std::string* message);
};

void PrintTo(const FarFault& c, std::ostream* os)
{
    *os << c.name;
}

std::string At(const Place& place)
{
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// A stream of many blocks' worth of listing, and the index of a token of
// it that lies past the listing's first block.
const Stream& FarStream()
{
    static const Stream stream = RandomTokens(11, 40000, 12);
    return stream;
}

size_t FarToken()
{
    const Stream& stream = FarStream();
    for (size_t start : stream.starts)
        if (start > 3 * Block && stream.bytes[start] != '\x80')
            return start;
    return 0;
}

class UnpackFarFault : public testing::TestWithParam<FarFault> {};

TEST_P(UnpackFarFault, should_name_the_fault_at_its_place)
{
    TempDir dir;
    const std::string packed = dir / "packed", out = dir / "out.bin";
    Bytes text;
    std::string message;
    GetParam().make(&text, &message);
    ASSERT_GT(text.size(), Block);
    WriteFile(packed, text);
    WriteFile(out, Earlier);
    const RunResult r = RunUnpack({packed, out});
    message.replace(message.find("{in}"), 4, packed);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, "ERROR! :: " + message + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.bin", "packed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackFarFault,
    testing::Values(
        FarFault{"no_value_far_into_an_asm_listing",
                 [](Bytes* packed, std::string* message) {
                     const Listing listing = ListingOf(FarStream().bytes, Style::Asm, 5, FarToken());
                     *packed = listing.text;
                     *message = "Bad listing : {in} : " + At(listing.places[FarToken()]) + " holds no value";
                 }},
        FarFault{"no_value_far_into_a_listing_of_every_shape",
                 [](Bytes* packed, std::string* message) {
                     const Listing listing = ListingOf(FarStream().bytes, Style::Mixed, 5, FarToken());
                     *packed = listing.text;
                     *message = "Bad listing : {in} : " + At(listing.places[FarToken()]) + " holds no value";
                 }},
        FarFault{"bad_token_far_into_a_listing",
                 [](Bytes* packed, std::string* message) {
                     Bytes stream = FarStream().bytes;
                     const size_t at = FarToken();
                     stream.replace(at, 2, "\x80\xfd");
                     const Listing listing = ListingOf(stream, Style::CCrlf, 5);
                     *packed = listing.text;
                     *message = "Bad stream : {in} : 80 FD is no token, at " + At(listing.places[at]);
                 }},
        FarFault{"listing_cut_inside_a_run_far_in",
                 [](Bytes* packed, std::string* message) {
                     const size_t at = FarToken();
                     const Bytes stream = FarStream().bytes.substr(0, at) + "\x80\x05";
                     const Listing listing = ListingOf(stream, Style::Mixed, 9);
                     *packed = listing.text;
                     *message = "Bad stream : {in} : the stream ends without an end marker, at " +
                                At(listing.places[at]);
                 }},
        FarFault{"values_after_the_end_far_in",
                 [](Bytes* packed, std::string* message) {
                     const Bytes stream = FarStream().bytes + "ABC";
                     const Listing listing = ListingOf(stream, Style::Asm, 5);
                     *packed = listing.text;
                     *message = "Bad stream : {in} : 3 bytes after the end marker, at " +
                                At(listing.places[FarStream().bytes.size()]);
                 }},
        FarFault{"bad_token_that_ends_the_first_block",
                 [](Bytes* packed, std::string* message) {
                     *packed = PlainLiterals(Block - 1) + "\x80\xfd" + EndMarker;
                     *message =
                         "Bad stream : {in} : 80 FD is no token, at offset " + std::to_string(Block - 1);
                 }},
        FarFault{"run_cut_short_past_the_first_block",
                 [](Bytes* packed, std::string* message) {
                     *packed = PlainLiterals(3 * Block + 7) + "\x80\x05";
                     *message = "Bad stream : {in} : the stream ends without an end marker, at offset " +
                                std::to_string(3 * Block + 7);
                 }},
        FarFault{"bytes_after_an_end_marker_that_the_first_block_cuts",
                 [](Bytes* packed, std::string* message) {
                     *packed = PlainLiterals(Block - 2) + EndMarker + "ZZ";
                     *message = "Bad stream : {in} : 2 bytes after the end marker, at offset " +
                                std::to_string(Block + 2);
                 }}),
    testing::PrintToStringParamName());

// ---------------------------------------------------------------------
// The form is told from the first block; a file that reads as a listing
// there but is not all text is a binary stream all the same, whether the
// output is replaced when done or written as it goes.

struct LateForm {
    const char* name;
    bool direct;  // the output is standard output, written as it goes
};

void PrintTo(const LateForm& c, std::ostream* os)
{
    *os << c.name;
}

class UnpackLateForm : public testing::TestWithParam<LateForm> {};

// Text that is a listing's for far more than a block (a valid listing of
// literals that unpacks to more than a block), closed by a binary end
// marker: the bytes of a stream whose literals are that text.
Bytes ListingTextThenEndMarker()
{
    Stream literals;
    AddLiterals(&literals, PlainLiterals(3 * Block));
    return ListingOf(literals.bytes, Style::CCrlf, 1).text + EndMarker;
}

TEST_P(UnpackLateForm, should_read_a_stream_whose_first_block_is_listing_text_as_a_stream)
{
    SKIP_ON_WINDOWS("/dev/stdout is POSIX");
    TempDir dir;
    const std::string packed = dir / "packed", out = dir / "out.bin";
    const Bytes stream = ListingTextThenEndMarker();
    const Bytes expected = Depacked(stream);
    ASSERT_EQ(expected, stream.substr(0, stream.size() - 4));
    WriteFile(packed, stream);
    const std::string output = GetParam().direct ? "/dev/stdout" : out;
    const RunResult r = RunUnpack({packed, output});
    const std::string report = Unpacked(packed, "binary stream", stream.size(), output, expected.size());
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_EQ(r.err, "");
    const Bytes console = GetParam().direct ? r.out.substr(expected.size()) : r.out;
    EXPECT_EQ(console.substr(0, console.find('\n') + 1), report);
    if (GetParam().direct)
        EXPECT_TRUE(r.out.substr(0, expected.size()) == expected) << Mismatch(r.out, expected);
    else
        EXPECT_TRUE(ReadFile(out) == expected);
}

// A listing longer than a block comes back whole as a listing, even to an
// output that cannot be taken back.
TEST_P(UnpackLateForm, should_read_a_listing_longer_than_a_block_as_a_listing)
{
    SKIP_ON_WINDOWS("/dev/stdout is POSIX");
    TempDir dir;
    const std::string packed = dir / "packed", out = dir / "out.bin";
    const Stream stream = RandomTokens(21, 30000, 20);
    const Bytes expected = Depacked(stream.bytes);
    const Listing listing = ListingOf(stream.bytes, Style::Asm, 3);
    ASSERT_GT(listing.text.size(), 4 * Block);
    WriteFile(packed, listing.text);
    const std::string output = GetParam().direct ? "/dev/stdout" : out;
    const RunResult r = RunUnpack({packed, output});
    EXPECT_EQ(r.exitCode, 0);
    const Bytes console = GetParam().direct ? r.out.substr(expected.size()) : r.out;
    EXPECT_EQ(console.substr(0, console.find('\n') + 1),
              Unpacked(packed, "ASM listing", stream.bytes.size(), output, expected.size()));
    const Bytes unpacked = GetParam().direct ? r.out.substr(0, expected.size()) : ReadFile(out);
    EXPECT_TRUE(unpacked == expected) << Mismatch(unpacked, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpackLateForm,
                         testing::Values(LateForm{"into_a_file", false},
                                         LateForm{"into_standard_output", true}),
                         testing::PrintToStringParamName());

}  // namespace
