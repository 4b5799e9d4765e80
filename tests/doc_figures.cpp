// SPDX-License-Identifier: Zlib
#include "doc_figures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support.h"

namespace {

// Finds the sizes that documents state for routines and pairs them with measured ones.
// SizeStatements reads a file through Pieces, which strips markup and cuts the text into
// paragraphs and table rows tagged with a processor; Statements and Words cut those further, and a
// left-to-right walk over the words gives each accepted number to the name seen last. SizeChecks
// then keeps the statements about the wanted processor, or about none, and matches them to
// measurements by name. Nothing is kept between calls, so files are read again each time.
const char* const Cpus[] = {"z80", "6502", "sm83", "68000"};

bool IsCpu(const std::string& name)
{
    return std::find(std::begin(Cpus), std::end(Cpus), name) != std::end(Cpus);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The processor folder that `path` lies in, at any depth (6502/acme/ is
// the 6502's), or "".
std::string CpuFolder(const std::string& path)
{
    std::string cpu;
    // Looks just at parts followed by a slash, so the file's own name is not tested, and a deeper
    // processor folder replaces one found higher up.
    for (size_t from = 0, slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
        if (IsCpu(path.substr(from, slash - from)))
            cpu = path.substr(from, slash - from);
    return cpu;
}

// Whether `path` is an assembler source, in any of the assemblers' names.
bool IsSource(const std::string& path)
{
    for (const char* extension : {".s", ".asm", ".a", ".a65"})
        if (EndsWith(path, extension))
            return true;
    return false;
}

// The processor a heading names, or "" for none.
std::string CpuOfHeading(const std::string& heading)
{
    if (heading.find("Z80") != std::string::npos || heading.find("TMS9918") != std::string::npos)
        return "z80";
    if (heading.find("6502") != std::string::npos || heading.find("NES") != std::string::npos)
        return "6502";
    if (heading.find("Game Boy") != std::string::npos || heading.find("SM83") != std::string::npos)
        return "sm83";
    if (heading.find("68000") != std::string::npos || heading.find("Mega Drive") != std::string::npos)
        return "68000";
    return "";
}

// A line of text without its markup: Markdown's code and emphasis marks,
// roff's font changes and escapes.
std::string Unmarked(std::string line)
{
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\\(mu)"), "x");
    line = std::regex_replace(line, std::regex(R"(\\ )"), " ");
    // Spaces, not nothing, so that a name in backticks stays apart from its neighbours.
    // Underscores stay, as the labels contain them.
    line = std::regex_replace(line, std::regex("[`*\"]"), " ");
    return line;
}

const std::regex CommentMarks(R"(^\s*(;+|/\*+|\*+/?|//))");

struct Piece {
    std::string cpu;   // of the section the piece stands in
    std::string text;  // a table row or a paragraph
};

// The file's table rows and paragraphs, with the section each stands in.
std::vector<Piece> Pieces(const std::string& path, const std::string& folderCpu)
{
    const bool markdown = EndsWith(path, ".md");
    const bool roff = EndsWith(path, ".1") || EndsWith(path, ".1.in");
    std::vector<Piece> pieces;
    std::string cpu = folderCpu, paragraph;
    // Stores the paragraph under the current cpu, so a heading must call it before setting the new
    // one; otherwise the text above would go to the section below.
    auto end = [&]() {
        if (paragraph.find_first_not_of(' ') != std::string::npos)
            pieces.push_back({cpu, paragraph});
        paragraph.clear();
    };
    bool code = false;  // inside a fenced block of code, whose # lines are no headings
    std::istringstream text(ReadFile(path));
    for (std::string line; std::getline(text, line);) {
        if (markdown && line.rfind("```", 0) == 0)
            code = !code;
        if (markdown && !code && line.rfind("#", 0) == 0) {
            end();
            // A heading that names no processor clears it, at any level: below a Z80 heading, a
            // subsection called Timing belongs to none.
            cpu = CpuOfHeading(line);
            continue;
        }
        if (markdown && line.rfind("|", 0) == 0) {
            end();
            pieces.push_back({cpu, Unmarked(line)});
            continue;
        }
        if (roff && line.rfind(".", 0) == 0) {
            const std::string macro = line.substr(0, line.find(' '));
            if (macro == ".SH" || macro == ".SS") {
                end();
                cpu = CpuOfHeading(line);
                continue;
            }
            if (line.find(' ') == std::string::npos) {  // .PP, .EX, .TP and the like
                end();
                continue;
            }
            // A macro with text, such as .B zorez_depack, loses just the macro; its text joins the
            // paragraph.
            line = line.substr(line.find(' ') + 1);
        }
        if (!markdown && !roff)  // a source: its comment marks out
            line = std::regex_replace(line, CommentMarks, " ");
        line = Unmarked(line);
        // A comment line with nothing but its mark is blank by now, so it parts paragraphs in a
        // source as an empty line does elsewhere.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line.rfind("```", 0) == 0) {
            end();
            continue;
        }
        paragraph += " " + line;
    }
    end();
    return pieces;
}

// The words of a statement, without the punctuation around them.
std::vector<std::string> Words(const std::string& statement)
{
    std::vector<std::string> words;
    std::istringstream in(statement);
    for (std::string w; in >> w;) {
        const size_t from = w.find_first_not_of("([{'<");
        const size_t to = w.find_last_not_of(")]}'>,.;:!?");
        // The word () has from at 1 and to at 0, and so comes out empty. An empty word keeps its
        // place, so that the words on either side of it do not become neighbours in the tests that
        // SizeStatements makes.
        if (from != std::string::npos && to != std::string::npos && from <= to)
            words.push_back(w.substr(from, to - from + 1));
        else
            words.push_back("");
    }
    return words;
}

// The statements of a piece: a table row is one; prose is cut after each
// full stop that ends a word.
std::vector<std::string> Statements(const std::string& text)
{
    std::vector<std::string> statements;
    size_t from = 0;
    // zorez_depack.s is not cut, since no space follows its full stop. A stop at the very end of
    // the text stays, and Words takes it off.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '.' && isspace(static_cast<unsigned char>(text[i + 1]))) {
            statements.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    statements.push_back(text.substr(from));
    return statements;
}

// The words that make "<n> bytes" a part, a difference or the far end of a
// range rather than a size: "a block of 6 bytes", "2 to 9 bytes", "87
// bytes fewer", "adds 4 bytes", "6912 bytes of screen".
const char* const Before[] = {"of", "to", "last", "first", "adds"};
const char* const After[] = {"of", "fewer", "more", "less", "smaller", "larger", "a", "each", "per"};

template <size_t N>
bool NotASize(const std::string& word, const char* const (&words)[N])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Group 1 is the folder right before the name, group 2 the name without a leading underscore:
// z80/zorez_depack.s gives z80 and zorez_depack.s, while _zorez_depack gives an empty group 1 and
// zorez_depack. The whole word must match.
const std::regex Mention(R"(^(?:(?:[A-Za-z0-9_.@<>-]*/)*([A-Za-z0-9]+)/)?_?(zorez_[A-Za-z0-9_]+(?:\.[a-z]+)?)$)");
const std::regex Number(R"(^[0-9][0-9,]*$)");

}  // namespace

std::vector<std::string> FigureDocuments()
{
    std::vector<std::string> documents;
    const std::string share = std::string(ZOREZ_STAGE_DIR) + "/share/zorez";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(share))
        if (entry.is_regular_file() && (IsSource(entry.path()) || EndsWith(entry.path(), ".h")))
            documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    const std::string doc = std::string(ZOREZ_STAGE_DIR) + "/share/doc/zorez";
    documents.push_back(doc + "/README.md");
    for (const std::string& name : TempDir::Entries(doc + "/docs"))
        if (EndsWith(name, ".md"))
            documents.push_back(doc + "/docs/" + name);
    for (const std::string& name : TempDir::Entries(ZOREZ_MAN_SOURCE_DIR))
        if (EndsWith(name, ".1.in"))
            documents.push_back(std::string(ZOREZ_MAN_SOURCE_DIR) + "/" + name);
    return documents;
}

std::vector<SizeStatement> SizeStatements(const std::string& path)
{
    const std::string folderCpu = CpuFolder(path);
    const std::string self = !folderCpu.empty() && IsSource(path) ? BaseName(path) : "";
    std::vector<SizeStatement> found;
    for (const Piece& piece : Pieces(path, folderCpu))
        for (const std::string& statement : Statements(piece.text)) {
            // Both start afresh with each statement, so a name in one sentence does not claim a
            // number in the next.
            std::string cpu = piece.cpu, subject = self;
            const std::vector<std::string> words = Words(statement);
            for (size_t i = 0; i < words.size(); ++i) {
                std::smatch m;
                if (std::regex_match(words[i], m, Mention)) {
                    subject = m[2];
                    // A folder that is no processor, such as acme in 6502/acme/, leaves the cpu as
                    // it was.
                    if (IsCpu(m[1]))
                        cpu = m[1];
                    continue;
                }
                if (subject.empty() || i + 1 >= words.size() || words[i + 1] != "bytes"
                    || !std::regex_match(words[i], Number))
                    continue;
                if (i > 0 && NotASize(words[i - 1], Before))
                    continue;
                // In "zorez_depack takes 40 bytes, 3 bytes fewer" the word two after 40 is 3, so
                // 40 counts; the word two after 3 is fewer, so 3 does not.
                if (i + 2 < words.size() && NotASize(words[i + 2], After))
                    continue;
                // std::stoul would stop at a comma and read 6,912 as 6.
                std::string digits;
                for (char c : words[i])
                    if (c != ',')
                        digits += c;
                std::string shown = statement.substr(statement.find_first_not_of(' '));
                found.push_back({path, cpu, subject, std::stoul(digits), shown});
            }
        }
    return found;
}

std::vector<SizeCheck> SizeChecks(const std::vector<std::string>& documents, const std::string& cpu,
                                  const std::vector<MeasuredSize>& measured)
{
    std::vector<SizeCheck> checks;
    for (const std::string& document : documents)
        for (const SizeStatement& s : SizeStatements(document)) {
            if (!s.cpu.empty() && s.cpu != cpu)
                continue;
            // Names must be equal, so a size stated for zorez_depack.s is not held to one measured
            // for the label zorez_depack; a subject without a measurement gives no check.
            for (const MeasuredSize& m : measured)
                if (m.name == s.subject)
                    checks.push_back({s, m.bytes});
        }
    return checks;
}

std::vector<std::string> TableRowsNaming(const std::string& path, const std::string& code)
{
    std::vector<std::string> rows;
    std::istringstream text(ReadFile(path));
    // Works on the raw line, as the backticks are part of the search: they keep zorez_depack from
    // matching a row for zorez_depack_vram.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("|", 0) == 0 && line.find("`" + code + "`") != std::string::npos)
            rows.push_back(line);
    return rows;
}

std::vector<std::string> TablesOfRoutines()
{
    const std::string doc = std::string(ZOREZ_STAGE_DIR) + "/share/doc/zorez";
    return {doc + "/README.md", doc + "/docs/routines.md"};
}
