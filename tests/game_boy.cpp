// SPDX-License-Identifier: Zlib
#include "game_boy.h"

#include <regex>
#include <sstream>

// Builds the result byte by byte from the memory map, where -1 marks an address that was not
// dumped. Such an address records a failure but does not stop the loop: the byte goes in as 0xFF,
// so the result still has the asked length. An address past 0xFFFF makes at() throw.
Bytes GameBoyRun::Read(unsigned address, size_t size) const
{
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) {
        EXPECT_GE(memory.at(address + i), 0) << "not read back: " << HexNumber(static_cast<unsigned>(address + i));
        bytes += static_cast<char>(memory.at(address + i));
    }
    return bytes;
}

unsigned GameBoyRun::Word(unsigned address) const
{
    const Bytes b = Read(address, 2);
    // The casts keep a byte of 0x80 or more from being sign-extended: 0x00 then 0xD7 gives 0xD700.
    return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
}

GameBoyRun RunGameBoy(const std::string& runner, const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<std::string> argv = {runner};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions here;
    here.workingDirectory = folder;
    GameBoyRun run;
    run.result = RunProgram(argv, here);
    run.done = run.result.out.find("done: yes") != std::string::npos;
    // A line that does not follow the one before starts another dump.
    const std::regex line(R"(^([0-9a-f]{4}):((?: [0-9a-f]{2})+)$)");
    std::istringstream text(run.result.out);
    // No four-digit address can equal this, so the first dump line opens a dump and back() below
    // has an element.
    unsigned next = ~0u;
    for (std::string l; std::getline(text, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        unsigned address = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
        if (address != next)
            run.dumps.push_back({address, {}});
        std::istringstream bytes(m[2]);
        for (std::string b; bytes >> b; ++address) {
            const int value = std::stoi(b, nullptr, 16);
            run.dumps.back().bytes += static_cast<char>(value);
            run.memory.at(address) = value;
        }
        next = address;
    }
    return run;
}
