# SPDX-License-Identifier: Zlib
# zorez.mk: pattern rules that pack assets into sources for the target
# machine, for GNU make. Include it from the folder it is installed in:
#
#   include <prefix>/share/zorez/zorez.mk
#
# An asset is a file <path>/<name>$(ZOREZ_SUFFIX) (make's vpath finds it
# in other folders too). Name what you need, and these rules make it:
#
#   $(ZOREZ_OUT)/<path>/<name>.c       const unsigned char <name>[] = {...};
#                                      (the C listing in its initializer)
#   $(ZOREZ_OUT)/<path>/<name>.s       the asxxxx listing in area _CODE,
#                                      between the global labels _<name>::
#                                      and _<name>_end:: (sdasz80, sdasgb)
#   $(ZOREZ_OUT)/<path>/<name>.zez     the stream itself
#   $(ZOREZ_OUT)/<path>/<name>.ca65.s  the stream taken in with .incbin in
#                                      segment RODATA, between the exported
#                                      labels _<name> and _<name>_end (ca65)
#   $(ZOREZ_OUT)/<path>/<name>.h       extern const unsigned char <name>[];
#                                      <NAME>_SIZE (the packed bytes, end
#                                      marker included), <NAME>_UNPACKED_SIZE
#                                      (the bytes a depacker writes) and
#                                      <NAME>_MARGIN (the in-place margin:
#                                      put the packed data so that it ends
#                                      that many bytes past the end of the
#                                      unpacked area, and it unpacks over
#                                      itself); <NAME> is <name> in upper
#                                      case, <name> a C identifier.
#
# Each is named after its assembler, so that the files for several lie
# side by side; none ends in .asm, which sdcc writes for each C file it
# compiles. One run of zorez-asset makes all of an asset at once (those
# of the forms ZOREZ_FORMS names), whichever is named, and
# $(ZOREZ_OUT)/<path>/<name>.zorez-offsets, which holds the asset's
# offsets as given: the files are made again when the asset or its
# offsets change. The packer's report goes to
# $(ZOREZ_OUT)/<path>/<name>.log; only a failed run shows its text. A
# missing asset runs zorez-asset too, so that its ERROR! :: line names the
# file. zorez-asset refuses a name that is no C identifier, offsets that
# are not numbers in the signed 32-bit range and an end at or before the
# start; this file refuses two assets of one name, or of names that differ
# only in case (in capitals they give the header's macros), as soon as
# make looks at both.
#
# Variables; those of the rules' names are read when this file is
# included, so set them before it:
#
#   ZOREZ_OUT          the folder of the made files (default: zorez)
#   ZOREZ_SUFFIX       the assets' suffix (default: .bin)
#   ZOREZ_FORMS        the forms whose files the rules make, of c (<name>.c),
#                      asm (<name>.s and the files of ZOREZ_SYNTAXES) and
#                      bin (<name>.zez and <name>.ca65.s); <name>.h comes
#                      with each (default: c asm bin, all of them; name
#                      only those the build takes in, and each run writes
#                      fewer files)
#   ZOREZ_SYNTAXES     the assemblers whose files the rules make, of sdas,
#                      ca65, 64tass, acme, dasm, xa, pasmo, z80asm and gas
#                      (default: sdas ca65, whose files come with the forms
#                      asm and bin; the others' come with asm)
#   ZOREZ_ASSET        the program that makes the files (default: the one
#                      installed with this file, else zorez-asset on PATH)
#   ZOREZ              the packer and
#   ZOREZ_UNPACK       the unpacker, for rules of one's own (found as
#                      ZOREZ_ASSET is)
#   ZOREZ_START_<name> the first byte of asset <name> (the file's name less
#                      its folder and suffix) to pack (default 0)
#   ZOREZ_END_<name>   the byte where packing stops (default: the size of
#                      the file), past the start; both decimal or 0x
#                      hexadecimal from -2147483648 to 2147483647
#   ZOREZ_BANK_<name>  the bank of asset <name> (0 to 65535): <name>.c
#                      starts with #pragma bank <n> (sdcc's area
#                      _CODE_<n>), <name>.s is in area _CODE_<n>,
#                      <name>.ca65.s in segment <prefix><n>, the include
#                      files gain <name>_bank, the header <NAME>_BANK
#   ZOREZ_BANK_SIZE_<name>, else ZOREZ_BANK_SIZE
#                      the bank's size (default 16384); a stream larger
#                      than the bank stops the build with its sizes
#   ZOREZ_SEGMENT_<name>, else ZOREZ_SEGMENT
#                      ca65's segment prefix (default BANK)
#   ZOREZ_SPLIT_<name> cut the asset into parts of at most that many
#                      packed bytes, part i in bank ZOREZ_BANK_<name> + i,
#                      each the longest stretch that fits (4 bytes of end
#                      marker a part, at most 3 more where a cut splits a
#                      run); part i is the asset <name>_<i>, with one
#                      header <name>.h (<NAME>_PARTS, <NAME>_<i>_SIZE ...)
#
#   Every asset's run also writes $(ZOREZ_OUT)/<path>/<name>.parts.mk,
#   which a Makefile includes after this file to know the parts; make
#   makes it when it is missing or old, and restarts. It sets
#   <name>_PARTS, <name>_NAMES, the files of each kind <name>_C,
#   <name>_SDAS, <name>_ZEZ, <name>_CA65 (and <name>_ACME ... of
#   ZOREZ_SYNTAXES; each of a form ZOREZ_FORMS names) and <name>_SOURCES,
#   all with the header:
#
#     ZOREZ_BANK_level = 2
#     ZOREZ_SPLIT_level = 16384
#     include <prefix>/share/zorez/zorez.mk
#     include zorez/level.parts.mk
#     game.gb: $(level_C:zorez/%.c=%.rel) ...
#
#   ZOREZ_DEPACK_DIR   set by this file: the folder it lies in, which holds
#                      the depackers (zorez_depack.c and .h, z80/, 6502/,
#                      sm83/)

ZOREZ_DEPACK_DIR := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
ZOREZ_OUT ?= zorez
ZOREZ_SUFFIX ?= .bin
zorez_bin_dir := $(abspath $(ZOREZ_DEPACK_DIR)/../../bin)
# The programs installed beside this file (their .exe in the Windows zip).
zorez_program = $(firstword $(wildcard $(zorez_bin_dir)/$(1) $(zorez_bin_dir)/$(1).exe) $(1))
ZOREZ_ASSET ?= $(call zorez_program,zorez-asset)
ZOREZ ?= $(call zorez_program,zorez)
ZOREZ_UNPACK ?= $(call zorez_program,zorez-unpack)

ZOREZ_SYNTAXES ?= sdas ca65
ZOREZ_BANK_SIZE ?= 16384
# Each syntax and the suffix of its file.
zorez_syntaxes := sdas:.s ca65:.ca65.s 64tass:.64tass.s acme:.acme.a dasm:.dasm.s xa:.xa.s pasmo:.pasmo.z80 z80asm:.z80asm.z80 gas:.gas.s
zorez_known_syntaxes := $(foreach pair,$(zorez_syntaxes),$(firstword $(subst :, ,$(pair))))
ifneq ($(filter-out $(zorez_known_syntaxes),$(ZOREZ_SYNTAXES)),)
$(error zorez.mk: ZOREZ_SYNTAXES names $(filter-out $(zorez_known_syntaxes),$(ZOREZ_SYNTAXES)), no syntax the rules know: name sdas, ca65, 64tass, acme, dasm, xa, pasmo, z80asm or gas)
endif
# The syntaxes beside the listing and the ca65 file, and the suffixes of
# their files.
zorez_more_syntaxes := $(filter-out sdas ca65,$(ZOREZ_SYNTAXES))
zorez_syntax_suffixes := $(foreach pair,$(zorez_syntaxes),$(if $(filter $(firstword $(subst :, ,$(pair))),$(zorez_more_syntaxes)),$(lastword $(subst :, ,$(pair)))))

ZOREZ_FORMS ?= c asm bin
ifneq ($(filter-out c asm bin,$(ZOREZ_FORMS)),)
$(error zorez.mk: ZOREZ_FORMS names $(filter-out c asm bin,$(ZOREZ_FORMS)), no form the rules know: name c, asm or bin)
endif
ifeq ($(strip $(ZOREZ_FORMS)),)
$(error zorez.mk: ZOREZ_FORMS names no form: name c, asm or bin, one at least)
endif
ifneq ($(zorez_more_syntaxes),)
ifeq ($(filter asm,$(ZOREZ_FORMS)),)
$(error zorez.mk: ZOREZ_SYNTAXES names $(zorez_more_syntaxes), whose files come with the asm form, which ZOREZ_FORMS leaves out: add asm to ZOREZ_FORMS)
endif
endif
# The suffixes of the files of the forms named, and zorez-asset's form and
# syntax options for them: all, or the forms apart by commas, with the
# syntaxes of the asm form (whose listing is named too, as it is made
# beside them).
zorez_forms := $(filter $(ZOREZ_FORMS),c asm bin)
zorez_form_suffixes := $(if $(filter c,$(zorez_forms)),.c) \
  $(if $(filter asm,$(zorez_forms)),.s $(zorez_syntax_suffixes)) \
  $(if $(filter bin,$(zorez_forms)),.zez .ca65.s)
zorez_comma := ,
zorez_empty :=
zorez_space := $(zorez_empty) $(zorez_empty)
zorez_form := $(if $(filter-out $(zorez_forms),c asm bin),$(subst $(zorez_space),$(zorez_comma),$(zorez_forms)),all)
zorez_syntax_options := $(if $(zorez_more_syntaxes),$(if $(filter all,$(zorez_form)),,-s sdas) $(foreach syntax,$(zorez_more_syntaxes),-s $(syntax)))

# The files an asset makes, by their suffixes; an asset may not be one.
zorez_made_suffixes := .zez .ca65.s .c .s .h .log .zorez-offsets .parts.mk $(foreach pair,$(zorez_syntaxes),$(lastword $(subst :, ,$(pair))))
ifneq ($(filter $(zorez_made_suffixes),$(ZOREZ_SUFFIX)),)
$(error zorez.mk: ZOREZ_SUFFIX $(ZOREZ_SUFFIX) is the suffix of a file the rules make, which packing an asset would replace: give the assets another suffix)
endif

# $(call zorez_quote,<text>): <text> as one word of the shell, whatever it
# holds.
zorez_quote = '$(subst ','\'',$(1))'

# The asset: found by make, or, when it is missing, the name it would have
# beside the made file's path, for zorez-asset to say what is missing.
zorez_input = $(if $(filter-out %.zorez-missing,$<),$<,$*$(ZOREZ_SUFFIX))

zorez_start = $(strip $(ZOREZ_START_$(notdir $*)))
zorez_end = $(strip $(ZOREZ_END_$(notdir $*)))
# The bank's options of the asset; the bank's size and segment only with
# a bank, as zorez-asset takes them.
zorez_bank = $(strip $(ZOREZ_BANK_$(notdir $*)))
zorez_split = $(strip $(ZOREZ_SPLIT_$(notdir $*)))
zorez_bank_size = $(if $(zorez_bank),$(strip $(or $(ZOREZ_BANK_SIZE_$(notdir $*)),$(ZOREZ_BANK_SIZE))))
zorez_segment = $(if $(zorez_bank),$(strip $(or $(ZOREZ_SEGMENT_$(notdir $*)),$(ZOREZ_SEGMENT))))

define zorez_newline


endef
# The offsets as the offsets file holds them, less its last newline.
zorez_offsets = START=$(zorez_start)$(zorez_newline)END=$(zorez_end)$(if $(zorez_bank)$(zorez_split),$(zorez_newline)BANK=$(zorez_bank)$(zorez_newline)SPLIT=$(zorez_split)$(zorez_newline)BANK_SIZE=$(zorez_bank_size)$(zorez_newline)SEGMENT=$(zorez_segment))
# Non-empty when the two texts, neither of them empty, differ.
zorez_differ = $(subst $(1),,$(2))$(subst $(2),,$(1))

zorez_toupper = $(subst a,A,$(subst b,B,$(subst c,C,$(subst d,D,$(subst e,E,$(subst f,F,$(subst g,G,$(subst h,H,$(subst i,I,$(subst j,J,$(subst k,K,$(subst l,L,$(subst m,M,$(subst n,N,$(subst o,O,$(subst p,P,$(subst q,Q,$(subst r,R,$(subst s,S,$(subst t,T,$(subst u,U,$(subst v,V,$(subst w,W,$(subst x,X,$(subst y,Y,$(subst z,Z,$(1)))))))))))))))))))))))))))

# $(call zorez_claim,<stem>): takes the asset's name, in capitals, for
# the asset of <stem>, and stops make when another asset has it. A name
# that make could not take as a variable's is left to zorez-asset, which
# refuses every name that is no C identifier. Nothing is left in the text.
zorez_claim = $(call zorez_claim_name,$(1),$(call zorez_toupper,$(notdir $(1))))
zorez_claim_name = $(if $(findstring :,$(2))$(findstring =,$(2))$(findstring $(zorez_hash),$(2))$(findstring $$,$(2)),,$(if $(zorez_claimed_$(2)),$(if $(call zorez_differ,$(zorez_claimed_$(2)),$(1)),$(error zorez.mk: the assets $(zorez_claimed_$(2))$(ZOREZ_SUFFIX) and $(1)$(ZOREZ_SUFFIX) have one name, $(2) in capitals, which their headers' macros take: name them apart)),$(eval zorez_claimed_$(2) := $(subst $(zorez_hash),$(zorez_escaped_hash),$(subst $$,$$$$,$(1))))))
# A hash, and a hash as $(eval) must be given it.
zorez_hash := \#
zorez_escaped_hash := \\\#

# The run that makes every file of the asset.
define zorez_recipe
@$(call zorez_quote,$(ZOREZ_ASSET)) -r $(call zorez_quote,$(ZOREZ_OUT)/$*.zorez-offsets) \
  -m $(call zorez_quote,$(ZOREZ_OUT)/$*.parts.mk) \
  $(if $(zorez_bank),-b $(call zorez_quote,$(zorez_bank)) -k $(call zorez_quote,$(zorez_bank_size))) \
  $(if $(zorez_segment),-g $(call zorez_quote,$(zorez_segment))) \
  $(if $(zorez_split),-p $(call zorez_quote,$(zorez_split))) \
  $(zorez_syntax_options) \
  $(call zorez_quote,$(zorez_input)) $(call zorez_quote,$(ZOREZ_OUT)/$(dir $*)) \
  $(call zorez_quote,$(notdir $*)) $(zorez_form) $(call zorez_quote,$(zorez_start)) $(call zorez_quote,$(zorez_end))
endef

zorez_made := $(addprefix $(ZOREZ_OUT)/%,$(zorez_form_suffixes) .h .parts.mk)

$(zorez_made): %$(ZOREZ_SUFFIX) $(ZOREZ_OUT)/%.zorez-offsets
	$(zorez_recipe)

# The offsets file is looked at on every run, without a process: it is
# written again only when the offsets differ from what it holds, which
# makes the asset again. A missing one is written by the asset's run.
# Looking at it, the asset claims its name.
$(ZOREZ_OUT)/%.zorez-offsets: zorez.mk-offsets
	$(call zorez_claim,$*)$(if $(wildcard $@),$(if $(call zorez_differ,$(file <$@),$(zorez_offsets)),$(file >$@,$(zorez_offsets))))
.PHONY: zorez.mk-offsets

# When an asset is missing, the rule above does not apply and make would
# only say that it has no rule for the made file. This needs no asset:
# zorez-asset runs and names the file it cannot open. It waits on a
# stand-in made by a rule of its own, so that make tries it only after
# the rule above.
$(zorez_made): $(ZOREZ_OUT)/%.zorez-missing
	$(zorez_recipe)
$(ZOREZ_OUT)/%.zorez-missing: ;

# What is made stays, named or not.
.PRECIOUS: $(zorez_made) $(ZOREZ_OUT)/%.zorez-offsets

# Make looks for a rule to make each asset it finds, as it does for every
# prerequisite; without a rule of the assets' suffix it would try each
# built-in rule that makes a file of any name (a program from <asset>.c,
# <asset>.o, <asset>.sh ...) and, for each, the rules that would make
# those in turn, which costs more than packing the asset. A pattern rule
# with neither prerequisites nor recipe tells make that the suffix is a
# kind of file of its own, which those rules do not make; it is ignored
# otherwise, so that a rule of the Makefile's that makes assets from
# other files still does.
ifneq ($(ZOREZ_SUFFIX),)
%$(ZOREZ_SUFFIX):
endif
