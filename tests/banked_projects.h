// SPDX-License-Identifier: Zlib
// What the tests of the banked consumer projects (tests/banked/) share:
// their inputs, their copies and their builds.
#ifndef ZOREZ_TESTS_BANKED_PROJECTS_H
#define ZOREZ_TESTS_BANKED_PROJECTS_H

#include <string>
#include <vector>

#include "support.h"

// `size` bytes in the shapes of a game's data, from `seed`: stretches of
// literals for the most part, short runs, a few escaped markers and now
// and then a long run. It packs to some nine tenths of its size, so that
// a part of at most 6144 packed bytes unpacks into less than 8 KiB.
Bytes MixedData(size_t size, unsigned seed);

// Copies tests/banked/ into `dir` as banked/ and writes `assets` (name,
// bytes) into banked/assets/<name>.bin; returns the copy's folder. Fails
// the current test, fatally, when the copy fails.
std::string CopyBankedProjects(const TempDir& dir, const std::vector<std::pair<std::string, Bytes>>& assets);

// Runs a build command in `folder` with make's variables from the test's
// own parents cleared, so that the build is the build's alone.
RunResult Build(const std::vector<std::string>& argv, const std::string& folder = "");

// The installed CMake package's prefix and make include, in the staging
// install.
std::string StagedPrefixOption();  // -DCMAKE_PREFIX_PATH=<stage>
std::string StagedMakeInclude();

// The value of `#define <macro> <number>` in a header's text; fails the
// current test and returns -1 when there is none.
long HeaderNumber(const std::string& header, const std::string& macro);

// `text` with every run of white space made one space: CMake lays out a
// message's lines as it likes.
std::string OneLine(const std::string& text);

#endif
