// SPDX-License-Identifier: Zlib
#include "banked_projects.h"

#include <random>
#include <regex>

Bytes MixedData(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data;
    while (data.size() < size) {
        // Out of 200 draws, about 120 give literals, 70 short runs, 9 markers and 1 a long run.
        const unsigned shape = random() % 200;
        if (shape < 120) {
            for (unsigned n = 8 + random() % 40; n > 0; --n)
                data += static_cast<char>(random());
        } else if (shape < 190) {
            data.append(3 + random() % 10, static_cast<char>(random() % 16));
        } else if (shape < 199) {
            data.append(1 + random() % 3, '\x80');
        } else {
            data.append(200 + random() % 100, static_cast<char>(random()));
        }
    }
    // The last shape can overshoot, by up to 298 bytes when a run of 299 starts one byte short, so
    // the tail is cut.
    data.resize(size);
    return data;
}

std::string CopyBankedProjects(const TempDir& dir, const std::vector<std::pair<std::string, Bytes>>& assets)
{
    const std::string copy = dir / "banked";
    // `copy` must not exist yet: cp -R would nest the folder inside it, so call this once per
    // `dir`.
    const RunResult r = RunProgram({"/bin/cp", "-R", ZOREZ_BANKED_DIR, copy});
    // EXPECT lets the function go on and return its path, so callers check HasFailure() before
    // they use it.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const RunResult made = RunProgram({"/bin/mkdir", copy + "/assets"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    for (const auto& [name, bytes] : assets)
        WriteFile(copy + "/assets/" + name + ".bin", bytes);
    return copy;
}

RunResult Build(const std::vector<std::string>& argv, const std::string& folder)
{
    // Under make, a test would otherwise pass its parent's flags and job settings on to the inner
    // make.
    std::vector<std::string> command = {"/usr/bin/env", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL"};
    command.insert(command.end(), argv.begin(), argv.end());
    RunOptions options;
    options.workingDirectory = folder;
    return RunProgram(command, options);
}

std::string StagedPrefixOption() { return "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR; }

std::string StagedMakeInclude() { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/zorez.mk"; }

long HeaderNumber(const std::string& header, const std::string& macro)
{
    std::smatch m;
    // Only plain decimal digits ending the line match: "#define BIG_PARTS 7" gives 7, but "0x07"
    // or a trailing comment gives -1.
    if (std::regex_search(header, m, std::regex("#define " + macro + " ([0-9]+)\n")))
        return std::stol(m[1]);
    ADD_FAILURE() << "no " << macro << " in\n" << header;
    return -1;
}

std::string OneLine(const std::string& text)
{
    // White space at either end shrinks to one space too; it is not trimmed.
    return std::regex_replace(text, std::regex("\\s+"), " ");
}
