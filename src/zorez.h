// SPDX-License-Identifier: Zlib
// zorez: the front end. One run per process: main() parses the command
// line, loads the input, has the run scanner (encoder.h) hand each token
// to the writer of the export mode (sink.h holds the mode and the state
// the writers share) and reports the sizes.
#ifndef ZOREZ_ZOREZ_H
#define ZOREZ_ZOREZ_H

#endif
