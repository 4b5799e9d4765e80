// SPDX-License-Identifier: Zlib
// zorez-unpack <packed file> <output file>: turns a ZOR-EZ stream, or an
// ASM or C listing that zorez wrote, back into the bytes it stands for,
// and prints the margin that unpacking it in place needs.
//
// It keeps zorez's rules for files: every refusal is one "ERROR! :: " line
// on standard output and exit status -1, the output is replaced only by a
// complete result, and the output is never the input.
//
// Input and output go through fixed blocks: the input is read a block at
// a time and the output written as it is decoded, so memory stays the
// same whatever the size of the stream or of what it unpacks to. It
// allocates nothing of its own, so no stream can make it run out of memory.
// The form is told from the first block; a file that opens as a listing
// but fails as one is looked at whole, and read again as a binary stream
// if it is not all text.
#include <cstdio>

#include "decode.h"
#include "fileio.h"
#include "refusals.h"

// Too large for the stack of every platform.
static PackedInput Packed;

static const char* FormName(const PackedInput& input)
{
    if (input.form == PackedForm::Stream)
        return "binary stream";
    return input.listing.isAsm ? "ASM listing" : "C listing";
}

int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    if (argc != 3) {
        printf("Usage: %s <packed file> <output file>\n"
               "- packed file is a binary stream, an ASM listing or a C listing from zorez\n"
               "- output file receives the unpacked bytes\n",
               argv[0]);
        return -1;
    }
    const char* inputPath = argv[1];
    const char* outputPath = argv[2];
    InputRefusal refusal;
    FILE* input = OpenCheckedInput(inputPath, outputPath, &refusal);
    if (!input) {
        PrintInputRefusal(refusal, inputPath, outputPath);
        return -1;
    }
    StartBlockInput(&Packed.bytes, input, inputPath);
    StartListingReader(&Packed.listing);
    UnpackFault fault;
    bool settled;
    if (!DetectForm(&Packed.bytes, &Packed.form, &settled, &fault)) {
        PrintUnpackFault(fault, inputPath, outputPath);
        fclose(input);
        return -1;
    }

    OutputFile output;
    if (!OpenOutput(outputPath, &output)) {
        PrintOutputFailure(output, outputPath, true);
        fclose(input);
        return -1;
    }
    // What goes out as it is decoded cannot be taken back: such an output
    // gets a listing only once the whole file has proved to be one.
    const bool onTrial = !settled && !output.direct;
    bool ok = settled || !output.direct || SettleForm(&Packed.bytes, &Packed.form, &fault);
    Unpacked unpacked;
    ok = ok && Decode(&Packed, output.stream, &unpacked, &fault);
    if (!ok && onTrial) {
        // The text so far was a listing's; a file that is not all text is
        // a binary stream, read again from its start into a new output.
        PackedForm form;
        UnpackFault unsettled;
        if (!SettleForm(&Packed.bytes, &form, &unsettled)) {
            fault = unsettled;
        } else if (form == PackedForm::Stream) {
            DiscardOutput(&output);
            if (!OpenOutput(outputPath, &output)) {
                PrintOutputFailure(output, outputPath, true);
                fclose(input);
                return -1;
            }
            Packed.form = form;
            ok = Decode(&Packed, output.stream, &unpacked, &fault);
        }
    }
    if (!ok)
        PrintUnpackFault(fault, inputPath, outputPath);
    if (fclose(input) != 0 && ok) {
        PrintReadFailure(inputPath);
        ok = false;
    }
    if (!ok) {
        DiscardOutput(&output);
        return -1;
    }
    if (!CommitOutput(&output)) {
        PrintOutputFailure(output, outputPath, false);
        return -1;
    }
    printf("Unpacked %s (%s, %llu bytes) into %s : %llu bytes\n", Shown(inputPath), FormName(Packed),
           unpacked.streamSize, Shown(outputPath), unpacked.size);
    printf("In-place margin: %llu bytes\n", unpacked.margin);
    return 0;
}
