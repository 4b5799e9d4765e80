// SPDX-License-Identifier: Zlib
#include "sz80.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

// Drives sz80 through a file of commands fed to its standard input and recovers results by
// matching its printed output with regular expressions. One path runs a program to its halt and
// fills a Machine from the dump lines, which Read and Word then query; the other stops at each
// port write and collects the tick counts between stops. Failed expectations are recorded without
// ending the call, so callers still receive a result, possibly incomplete.
Bytes Machine::Read(unsigned address, size_t size) const
{
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) {
        const int b = memory.at(address + i);
        EXPECT_GE(b, 0) << "not dumped: " << address + i;
        bytes += static_cast<char>(b);
    }
    return bytes;
}

unsigned Machine::Word(unsigned address) const
{
    const Bytes b = Read(address, 2);
    // The casts stop a byte of 0x80 or more from sign-extending where char is signed; bytes 34 12
    // give 0x1234.
    return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
}

Machine RunInSimulator(const TempDir& dir, const std::string& ihx, const std::vector<Region>& dumps,
                       const SimulatedCpu& cpu)
{
    std::ostringstream commands;
    commands << cpu.setup << "run\n" << std::hex;
    for (const Region& r : dumps) {
        // Rounds up to whole 16-byte lines, since the pattern below matches no shorter line: size
        // 17 dumps 32 bytes, and size 0 still dumps 16.
        const size_t lines = (std::max<size_t>(r.size, 1) + 15) / 16;
        commands << "dump " << cpu.memory << " 0x" << r.address << " 0x" << r.address + lines * 16 - 1
                 << " 16\n";
    }
    commands << "quit\n";
    WriteFile(dir / "commands", commands.str());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram(
        {"/bin/sh", "-c", "timeout 60 sz80 " + std::string(cpu.options) + " -b " + ihx + " < commands"}, here);
    Machine machine;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Halted"), std::string::npos) << r.out;
    // Exactly sixteen hex pairs, each with its space, so the text column after them is left out.
    const std::regex line(R"(^0x([0-9a-f]{4,6}) +((?:[0-9a-f]{2} ){16}))");
    const std::regex ticks(R"(Simulated (\d+) ticks)");
    std::istringstream text(r.out);
    for (std::string l; std::getline(text, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) {
            unsigned address = std::stoul(m[1], nullptr, 16);
            std::istringstream bytes(m[2]);
            for (std::string b; bytes >> b;)
                machine.memory.at(address++) = std::stoi(b, nullptr, 16);
        } else if (std::regex_search(l, m, ticks)) {
            machine.ticks = std::stol(m[1]);
        }
    }
    return machine;
}

std::vector<long> GapsBetweenWrites(const TempDir& dir, size_t writes)
{
    std::ostringstream commands;
    // ucsim's Z80 takes the port from C for OUT (C),A but from B for OUTI:
    // every port is watched.
    for (unsigned port = 0; port < 256; ++port)
        commands << "break outputs w 0x" << std::hex << port << "\n";
    // One run per write, plus one to go on from the last write to the halt: 3 writes take 4 runs
    // and give 2 gaps.
    for (size_t i = 0; i < writes + 1; ++i)
        commands << "run\n";
    commands << "quit\n";
    WriteFile(dir / "commands", commands.str());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram({"/bin/sh", "-c", "timeout 120 sz80 -b main.ihx < commands"}, here);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<long> gaps;
    const std::regex ticks(R"(Simulated (\d+) ticks)");
    std::istringstream text(r.out);
    bool afterWrite = false, halted = false, first = true;
    // Reading ends at the halt, so the ticks from the last write to the halt are not taken for a
    // gap.
    for (std::string line; std::getline(text, line) && !halted;) {
        std::smatch m;
        if (line.find("Event `write' at outputs") != std::string::npos) {
            afterWrite = true;
        } else if (line.find("Halted") != std::string::npos) {
            halted = true;
        } else if (afterWrite && std::regex_search(line, m, ticks)) {
            if (!first)  // the first stop counts from the program's start
                gaps.push_back(std::stol(m[1]));
            first = false;
            // Only the first tick count after each write event is used.
            afterWrite = false;
        }
    }
    EXPECT_TRUE(halted) << "the program did not halt after " << writes << " writes:\n" << r.out.substr(0, 4000);
    return gaps;
}
