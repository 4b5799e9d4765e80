#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes the corpus of real-shaped files that the depackers are measured
# on, from Debian packages installed on this machine: console fonts'
# glyph bitmaps, a ZX Spectrum ROM, the C-BIOS MSX ROMs, a compiled 6502
# program, and ZX Spectrum screens made from real pictures. The same
# packages give the same bytes on every run. Prints nothing but errors.
# With --missing it makes nothing and prints the packages that are not
# installed, one a line.
#
#   bench/targets/real_corpus.sh <output folder>
#   bench/targets/real_corpus.sh --missing
set -euo pipefail

fail() {
  echo "real_corpus.sh: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: real_corpus.sh <output folder> | --missing"

fonts=/usr/share/consolefonts
fonts_package=console-setup-linux

# What the corpus is made from: "file or command" and its package.
needs=(
  "$fonts/Lat15-VGA8.psf.gz $fonts_package"
  "$fonts/Lat15-VGA14.psf.gz $fonts_package"
  "$fonts/Lat15-VGA16.psf.gz $fonts_package"
  "/usr/share/spectrum-roms/opense.rom opense-basic"
  "/usr/share/cbios/cbios_main_msx1.rom cbios"
  "/usr/share/cc65/target/atari/util/w2cas.com cc65"
  "/usr/share/icons/hicolor/256x256/apps/fuse.png fuse-emulator-common"
  "/usr/share/icons/Adwaita/512x512/mimetypes/image-x-generic.png adwaita-icon-theme"
  "pngtopnm netpbm" "pamscale netpbm" "pnmpad netpbm" "ppmtoppm netpbm"
  "xxd xxd"
)
if [ "$1" = --missing ]; then
  for need in "${needs[@]}"; do
    set -- $need
    case $1 in
      /*) [ -f "$1" ] || echo "$2" ;;
      *) command -v "$1" >/dev/null || echo "$2" ;;
    esac
  done | sort -u
  exit 0
fi

out=$1
mkdir -p "$out" || fail "cannot make the folder $out"

# need_file <path> <package>
need_file() {
  [ -f "$1" ] || fail "$1 is missing: install the package $2 (apt-get install -y $2)"
}

# need_command <command> <package>
need_command() {
  command -v "$1" >/dev/null || fail "$1 is missing: install the package $2 (apt-get install -y $2)"
}

# byte_at <file> <offset>: the byte's value, in decimal.
byte_at() {
  od -An -v -tu1 -j "$2" -N 1 "$1" | tr -d ' '
}

# exact_size <file> <bytes>: fails unless the file has that many bytes.
exact_size() {
  local size
  size=$(wc -c < "$1")
  [ "$size" -eq "$2" ] || fail "$1 has $size bytes, not $2"
}

# font <psf.gz> <height> <output>: the 256 glyph bitmaps of a PSF 1 font,
# without its header and its Unicode table.
font() {
  local psf=$1 height=$2 output=$3 raw
  need_file "$psf" "$fonts_package"
  raw=$(mktemp)
  gzip -dc "$psf" > "$raw" || { rm -f "$raw"; fail "cannot read $psf"; }
  if [ "$(byte_at "$raw" 0)" != 54 ] || [ "$(byte_at "$raw" 1)" != 4 ] \
      || [ $(( $(byte_at "$raw" 2) & 1 )) != 0 ] || [ "$(byte_at "$raw" 3)" != "$height" ]; then
    rm -f "$raw"
    fail "$psf is not a PSF 1 font of 256 glyphs 8x$height"
  fi
  # head ends first and tail reads all it gets: no writer is cut off (SIGPIPE)
  head -c $((4 + 256 * height)) "$raw" | tail -c $((256 * height)) > "$output"
  rm -f "$raw"
  exact_size "$output" $((256 * height))
}

# rom <file> <package> <output>: a ROM image as it is.
rom() {
  need_file "$1" "$2"
  cp "$1" "$3"
}

# The dithering and the Spectrum's layout, from the RGB bytes (in decimal,
# one a line or many) of a 256x192 picture, to the hexadecimal of the
# 6912-byte screen: the bitmap, its lines in the order the ULA lays them
# out (thirds, then pixel rows within a character row, then character
# rows), then one attribute a character cell. The bitmap is the picture's
# luminance dithered by Floyd-Steinberg (a set bit is ink, black); each
# cell's paper is the cell's average colour on the Spectrum's eight,
# bright when its strongest channel is, white where that would be black.
screen_awk='
{
  for (i = 1; i <= NF; i++) rgb[n++] = $i + 0
}
END {
  if (n != 256 * 192 * 3) { print "picture of " n " bytes, not 147456" > "/dev/stderr"; exit 1 }
  for (y = 0; y < 192; y++)
    for (x = 0; x < 256; x++) {
      p = (y * 256 + x) * 3
      grey[y * 256 + x] = 0.299 * rgb[p] + 0.587 * rgb[p + 1] + 0.114 * rgb[p + 2]
      cell = int(y / 8) * 32 + int(x / 8)
      red[cell] += rgb[p]; green[cell] += rgb[p + 1]; blue[cell] += rgb[p + 2]
    }
  for (y = 0; y < 192; y++)
    for (x = 0; x < 256; x++) {
      i = y * 256 + x
      ink = grey[i] < 128
      error = grey[i] - (ink ? 0 : 255)
      if (ink) bits[y * 32 + int(x / 8)] += 2 ^ (7 - x % 8)
      if (x < 255) grey[i + 1] += error * 7 / 16
      if (y < 191) {
        if (x > 0) grey[i + 255] += error * 3 / 16
        grey[i + 256] += error * 5 / 16
        if (x < 255) grey[i + 257] += error * 1 / 16
      }
    }
  for (third = 0; third < 3; third++)
    for (pixel = 0; pixel < 8; pixel++)
      for (row = 0; row < 8; row++) {
        y = third * 64 + row * 8 + pixel
        for (x = 0; x < 32; x++) printf "%02x", bits[y * 32 + x] + 0
        printf "\n"
      }
  for (cell = 0; cell < 768; cell++) {
    r = red[cell] / 64; g = green[cell] / 64; b = blue[cell] / 64
    paper = (b >= 128) + 2 * (r >= 128) + 4 * (g >= 128)
    strongest = r; if (g > strongest) strongest = g; if (b > strongest) strongest = b
    bright = paper != 0 && strongest >= 192
    if (paper == 0) paper = 7
    printf "%02x", bright * 64 + paper * 8
    if (cell % 32 == 31) printf "\n"
  }
}'

# screen <png> <package> <output>: a Spectrum screen made from a picture,
# its transparency on white, fitted into 256x192 and centred on white.
screen() {
  local png=$1 package=$2 output=$3 hex
  need_file "$png" "$package"
  hex=$(mktemp)
  if ! { pngtopnm -mix -background=white "$png" \
           | pamscale -xysize 256 192 \
           | pnmpad -white -width=256 -height=192 \
           | ppmtoppm \
           | tail -c $((256 * 192 * 3)) \
           | od -An -v -tu1 \
           | LC_ALL=C awk "$screen_awk" > "$hex"; } 2>"$hex.err"; then
    cat "$hex.err" >&2
    rm -f "$hex" "$hex.err"
    fail "cannot make a screen from $png"
  fi
  xxd -r -p "$hex" > "$output"
  rm -f "$hex" "$hex.err"
  exact_size "$output" 6912
}

for tool in pngtopnm pamscale pnmpad ppmtoppm; do
  need_command "$tool" netpbm
done
need_command xxd xxd

font "$fonts/Lat15-VGA8.psf.gz" 8 "$out/font8x8.bin"
font "$fonts/Lat15-VGA14.psf.gz" 14 "$out/font8x14.bin"
font "$fonts/Lat15-VGA16.psf.gz" 16 "$out/font8x16.bin"

rom /usr/share/spectrum-roms/opense.rom opense-basic "$out/opense.rom"
exact_size "$out/opense.rom" 16384

# The MSX1 C-BIOS ROMs, one of each kind (the other machines' and
# countries' ROMs are near copies of these).
for name in main_msx1 basic sub logo_msx1 music disk; do
  rom "/usr/share/cbios/cbios_$name.rom" cbios "$out/cbios_$name.rom"
done

# A compiled 6502 program: an Atari executable built by cc65.
rom /usr/share/cc65/target/atari/util/w2cas.com cc65 "$out/program_w2cas.com"

screen /usr/share/icons/hicolor/256x256/apps/fuse.png fuse-emulator-common "$out/screen_fuse.scr"
screen /usr/share/icons/Adwaita/512x512/mimetypes/image-x-generic.png adwaita-icon-theme \
  "$out/screen_image-x-generic.scr"
