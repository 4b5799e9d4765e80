// SPDX-License-Identifier: Zlib
#include "nes.h"

#include <sstream>

#include "support.h"

// Both file areas go to the one output, header first, and fill pads each to full size: 16 + 32768
// bytes. VECTORS sits at $FFFA because the 6502 fetches its three vectors from the last six bytes.
const char* const NesNromConfig = R"(MEMORY {
    HEADER: start = $0000, size = $0010, file = %O, fill = yes;
    PRG:    start = $8000, size = $8000, file = %O, fill = yes, fillval = $FF;
    ZP:     start = $0010, size = $00F0, type = rw;
}
SEGMENTS {
    HEADER:   load = HEADER, type = ro;
    CODE:     load = PRG, type = ro;
    RODATA:   load = PRG, type = ro, align = $100;
    VECTORS:  load = PRG, type = ro, start = $FFFA;
    ZEROPAGE: load = ZP, type = zp;
}
)";

// The three RAM names follow one another: with ready at $0300, ACK is $0301 and RESULTS starts at
// $0302. NesCNames and NesHandOverScript count on the same layout.
std::string NesNames(unsigned ready)
{
    std::ostringstream s;
    s << "PPUCTRL   = $2000\nPPUMASK   = $2001\nPPUSTATUS = $2002\nPPUADDR   = $2006\nPPUDATA   = $2007\n"
      << "READY = " << HexNumber(ready, "$") << "\nACK = READY + 1\nRESULTS = READY + 2\n";
    return s.str();
}

// Two 16 KiB program banks match PRG's $8000 bytes; zero character banks mean the cartridge has
// RAM there, which a program can write.
const char* const NesHeader = R"(        .segment "HEADER"
        .byte   "NES", $1A, 2, 0, $01, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .segment "VECTORS"
        .word   nmi, reset, nmi
)";

// Runs on into whatever code is placed after it. READY and ACK are cleared because the script
// starts from 0 as the last step seen.
const char* const NesReset = R"(        .code
nmi:    rti
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     PPUCTRL
        sta     PPUMASK
        sta     READY
        sta     ACK
        bit     PPUSTATUS
:       bit     PPUSTATUS       ; two vertical blanks: the PPU is awake
        bpl     :-
:       bit     PPUSTATUS
        bpl     :-
)";

// The program falls into the first part when done. hand_over takes the step in A; a step must not
// be 0 or $FF, nor repeat the previous one, whose ACK would still match.
const char* const NesHandOver = R"(        lda     #$FF
        sta     READY
:       jmp     :-

hand_over:
        sta     READY
:       cmp     ACK
        bne     :-
        rts
)";

// Only the high byte of `from` is used, so it must be page-aligned. Bytes run $5A, $61, $68 and so
// on; 256 steps of 7 wrap to 0, so each page starts at $5A again. Zero pages would fill 256, as Y
// wraps.
std::string NesFillVideo(unsigned from, unsigned pages)
{
    std::ostringstream s;
    s << "; Pattern over the PPU's memory from " << HexNumber(from, "$") << ", whole pages\n"
      << "fill_video:\n        bit     PPUSTATUS\n        lda     #" << HexNumber(from >> 8, "$")
      << "\n        sta     PPUADDR\n        lda     #0\n        sta     PPUADDR\n        lda     #$5A\n"
      << "        ldy     #" << pages << R"(
        ldx     #0
:       sta     PPUDATA
        clc
        adc     #7
        inx
        bne     :-
        dey
        bne     :-
        rts
)";
    return s.str();
}

std::string NesCNames(unsigned ready)
{
    std::ostringstream s;
    s << "#define PPUCTRL (*(volatile unsigned char *)0x2000)\n"
      << "#define PPUMASK (*(volatile unsigned char *)0x2001)\n"
      << "#define PPUSTATUS (*(volatile unsigned char *)0x2002)\n"
      << "#define PPUADDR (*(volatile unsigned char *)0x2006)\n"
      << "#define PPUDATA (*(volatile unsigned char *)0x2007)\n"
      << "#define READY (*(volatile unsigned char *)" << ready << "u)\n"
      << "#define ACK (*(volatile unsigned char *)" << ready + 1 << "u)\n"
      << "#define RESULTS ((volatile unsigned char *)" << ready + 2 << "u)\n";
    return s.str();
}

const char* const NesCHandOver = R"(
static void hand_over(unsigned char step)
{
    READY = step;
    while (ACK != step)
        ;
}
)";

const char* const NesCMainStart = R"(
int main(void)
{
    PPUCTRL = 0;  /* no NMI: the runtime's would write to the PPU */
    PPUMASK = 0;  /* rendering off */
)";

// The endless loop keeps main from returning to the runtime.
const char* const NesCMainEnd = "    READY = 0xFF;\n    for (;;)\n        ;\n    return 0;\n}\n";

// ACK is written last, so the program stays waiting in hand_over while its memory is dumped. Step
// 3 gives results_3.bin and memory_3.bin.
std::string NesHandOverScript(unsigned ready, unsigned resultSize, const std::string& space, unsigned from,
                              unsigned size)
{
    std::ostringstream s;
    s << "local memory = " << space << "\n"
      << "local seen = 0\n"
      << "zorez_each_frame(function()\n"
      << "  local ready = zorez_cpu:read_u8(" << ready << ")\n"
      << "  if ready == seen then return end\n"
      << "  if ready == 0xFF then zorez_end(0) end\n"
      << "  zorez_dump(zorez_cpu, " << ready + 2 << ", " << resultSize << ", \"results_\" .. ready .. \".bin\")\n"
      << "  zorez_dump(memory, " << from << ", " << size << ", \"memory_\" .. ready .. \".bin\")\n"
      << "  seen = ready\n"
      << "  zorez_cpu:write_u8(" << ready + 1 << ", ready)\n"
      << "end)\n";
    return s.str();
}

const char* const NesVideoSpace = "zorez_space(\":ppu\", \"videoram\")";
