#!/bin/sh
# The window's program loads no decoding library: only the decoder program, which decodes every
# picture in a process of its own, does. Checked on what the dynamic linker really loads for
# each, so that a codec reached through another library counts too.
# Usage: linked_libraries_test.sh PROGRAM DECODER_PROGRAM
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
codecs='lib(heif|de265|x265|dav1d|aom|jpeg|turbojpeg|tiff|webp|openjp2|jxl|gif)[.-]'

program=$(ldd "$1") || fail "ldd cannot read $1"
decoder=$(ldd "$2") || fail "ldd cannot read $2"
if found=$(printf '%s\n' "$program" | grep -E "$codecs"); then
    fail "the program loads decoding libraries:
$found"
fi
# The same check finds them where they belong.
for codec in libheif libde265 libjpeg; do
    printf '%s\n' "$decoder" | grep -q "$codec[.]" || fail "the decoder program does not load $codec"
done
echo "the program loads $(printf '%s\n' "$program" | wc -l) libraries, none of them a decoder's"
