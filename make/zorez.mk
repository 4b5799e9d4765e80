# SPDX-License-Identifier: Zlib
# zorez.mk: pattern rules that pack assets into sources for the target
# machine, for GNU make. Include it from the folder it is installed in:
#
#   include /usr/local/share/zorez/zorez.mk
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
# None of them ends in .asm, which sdcc writes for each C file it compiles.
# The header and the ca65 wrapper make the stream beside them, and it is
# kept. The console text of each run goes to the made file's name followed
# by .log, and is shown only when the run fails; a missing asset runs the
# packer too, so that its ERROR! :: line names the file.
#
# Variables; those of the rules' names are read when this file is
# included, so set them before it:
#
#   ZOREZ_OUT          the folder of the made files (default: zorez)
#   ZOREZ_SUFFIX       the assets' suffix (default: .bin)
#   ZOREZ              the packer (default: the one installed with this
#                      file, else zorez on PATH)
#   ZOREZ_UNPACK       the unpacker, which gives the sizes and the margin
#                      (found as ZOREZ is)
#   ZOREZ_START_<name> the first byte of asset <name> (the file's name less
#                      its folder and suffix) to pack (default 0)
#   ZOREZ_END_<name>   the byte where packing stops (default: the size of
#                      the file); both decimal or 0x hexadecimal
#   ZOREZ_DEPACK_DIR   set by this file: the folder it lies in, which holds
#                      the depackers (zorez_depack.c and .h, z80/, 6502/,
#                      sm83/)

ZOREZ_DEPACK_DIR := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
ZOREZ_OUT ?= zorez
ZOREZ_SUFFIX ?= .bin
zorez_bin_dir := $(abspath $(ZOREZ_DEPACK_DIR)/../../bin)
# The programs installed beside this file (zorez.exe in the Windows zip).
ZOREZ ?= $(firstword $(wildcard $(zorez_bin_dir)/zorez $(zorez_bin_dir)/zorez.exe) zorez)
ZOREZ_UNPACK ?= $(firstword $(wildcard $(zorez_bin_dir)/zorez-unpack $(zorez_bin_dir)/zorez-unpack.exe) zorez-unpack)

# The shell function zorez_offset prints an offset in decimal, and fails
# on anything but a decimal or 0x hexadecimal number.
define zorez_offset_function
zorez_offset() { \
  case $$1 in \
    0[xX]|0[xX]*[!0-9a-fA-F]*) return 1 ;; \
    0[xX]*) echo $$(($$1)) ;; \
    ''|-|*[!0-9-]*|?*-*) return 1 ;; \
    *) expr "$$1" + 0 || [ $$? -eq 1 ] ;; \
  esac; }
endef

# The asset: found by make, or, when it is missing, the name it would have
# beside the made file's path, for the packer to say what is missing.
zorez_input = $(if $(filter-out %.zorez-missing,$<),$<,$*$(ZOREZ_SUFFIX))

# $(call zorez_pack,<mode>,<output>): runs the packer on the asset into
# <output>, its console text into $@.log, shown when it fails.
define zorez_pack
$(zorez_offset_function); \
name='$(notdir $*)'; \
mkdir -p '$(@D)' && rm -f '$@' || exit 1; \
start=$$(zorez_offset '$(or $(strip $(ZOREZ_START_$(notdir $*))),0)') \
  || { echo "zorez.mk: ZOREZ_START_$$name is no offset: $(ZOREZ_START_$(notdir $*))"; exit 1; }; \
end=; \
if [ -n '$(strip $(ZOREZ_END_$(notdir $*)))' ]; then \
  end=$$(zorez_offset '$(strip $(ZOREZ_END_$(notdir $*)))') \
    || { echo "zorez.mk: ZOREZ_END_$$name is no offset: $(ZOREZ_END_$(notdir $*))"; exit 1; }; \
fi; \
if '$(ZOREZ)' '$(zorez_input)' '$(2)' "$$start" $(1) $$end > '$@.log' 2>&1; then :; \
else cat '$@.log'; rm -f '$(2)'; exit 1; fi
endef

# The first line of every made file.
zorez_origin = $(notdir $*): packed by zorez, made by the build from $(zorez_input): do not edit.

define zorez_recipe_zez
@$(call zorez_pack,3,$@)
endef

define zorez_recipe_c
@$(call zorez_pack,2,$@.listing); \
{ printf '/* %s */\nconst unsigned char %s[] = {' '$(zorez_origin)' "$$name" && cat '$@.listing' \
  && printf '\n};\n'; } > '$@.part' && mv '$@.part' '$@'; \
status=$$?; rm -f '$@.listing' '$@.part'; exit $$status
endef

define zorez_recipe_s
@$(call zorez_pack,1,$@.listing); \
{ printf '; %s\n        .area   _CODE\n_%s::' '$(zorez_origin)' "$$name" && cat '$@.listing' \
  && printf '\n_%s_end::\n' "$$name"; } > '$@.part' && mv '$@.part' '$@'; \
status=$$?; rm -f '$@.listing' '$@.part'; exit $$status
endef

# The ca65 wrapper takes in the stream beside it, made by its own rule,
# so that naming the wrapper is enough and a parallel make packs each
# asset once.
define zorez_recipe_ca65
@name='$(notdir $*)'; \
printf '; %s\n        .export         _%s, _%s_end\n        .segment        "RODATA"\n_%s:\n        .incbin         "%s.zez"\n_%s_end:\n' \
  '$(zorez_origin)' "$$name" "$$name" "$$name" "$$name" "$$name" > '$@.part' && mv '$@.part' '$@'; \
status=$$?; rm -f '$@.part'; exit $$status
endef

$(ZOREZ_OUT)/%.zez: %$(ZOREZ_SUFFIX)
	$(zorez_recipe_zez)
$(ZOREZ_OUT)/%.ca65.s: $(ZOREZ_OUT)/%.zez
	$(zorez_recipe_ca65)
$(ZOREZ_OUT)/%.c: %$(ZOREZ_SUFFIX)
	$(zorez_recipe_c)
$(ZOREZ_OUT)/%.s: %$(ZOREZ_SUFFIX)
	$(zorez_recipe_s)

# The sizes and the margin, as zorez-unpack reports them.
$(ZOREZ_OUT)/%.h: $(ZOREZ_OUT)/%.zez
	@name='$(notdir $*)'; upper=$$(printf '%s' "$$name" | tr '[:lower:]' '[:upper:]'); \
	rm -f '$@'; \
	if '$(ZOREZ_UNPACK)' '$<' '$@.unpacked' > '$@.log' 2>&1; then rm -f '$@.unpacked'; \
	else cat '$@.log'; rm -f '$@.unpacked'; exit 1; fi; \
	size=$$(sed -n 's/.*(binary stream, \([0-9]*\) bytes) into .* : [0-9]* bytes$$/\1/p' '$@.log'); \
	unpacked=$$(sed -n 's/.*(binary stream, [0-9]* bytes) into .* : \([0-9]*\) bytes$$/\1/p' '$@.log'); \
	margin=$$(sed -n 's/^In-place margin: \([0-9]*\) bytes$$/\1/p' '$@.log'); \
	if [ -z "$$size" ] || [ -z "$$unpacked" ] || [ -z "$$margin" ]; then \
	  cat '$@.log'; echo "zorez.mk: the sizes are missing from zorez-unpack's report"; exit 1; fi; \
	printf '/* %s */\n#ifndef ZOREZ_ASSET_%s_H\n#define ZOREZ_ASSET_%s_H\n\nextern const unsigned char %s[];\n\n/* The packed bytes, end marker included. */\n#define %s_SIZE %s\n/* The bytes a depacker writes. */\n#define %s_UNPACKED_SIZE %s\n/* Unpacking in place: the packed data ends this many bytes past the\n   end of the unpacked area. */\n#define %s_MARGIN %s\n\n#endif\n' \
	  '$(zorez_origin)' "$$upper" "$$upper" "$$name" "$$upper" "$$size" "$$upper" "$$unpacked" "$$upper" "$$margin" \
	  > '$@.part' && mv '$@.part' '$@'; \
	status=$$?; rm -f '$@.part'; exit $$status

# When an asset is missing, the rules above do not apply and make would
# only say that it has no rule for the made file. These need no asset:
# the packer runs and names the file it cannot open. Each waits on a
# stand-in made by a rule of its own, so that make tries them only after
# every rule above (the wrapper's through its stream among them).
$(ZOREZ_OUT)/%.zez: $(ZOREZ_OUT)/%.zorez-missing
	$(zorez_recipe_zez)
$(ZOREZ_OUT)/%.c: $(ZOREZ_OUT)/%.zorez-missing
	$(zorez_recipe_c)
$(ZOREZ_OUT)/%.s: $(ZOREZ_OUT)/%.zorez-missing
	$(zorez_recipe_s)
$(ZOREZ_OUT)/%.zorez-missing: ;

# The stream stays for the header and the ca65 wrapper made from it.
.PRECIOUS: $(ZOREZ_OUT)/%.zez
