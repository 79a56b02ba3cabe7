#!/bin/sh
# Remakes the TIFF fixtures of tests/fixtures with ImageMagick (apt-get install imagemagick):
# valid files of kinds the decoder does not read, one it reads, and one cut short.
set -eu
cd "$(dirname "$0")/../tests/fixtures"
convert -size 8x4 xc:red -depth 16 -interlace plane planar-16-bit.tiff
convert -size 8x4 gradient: -depth 12 -colorspace gray grey-12-bit.tiff
convert -size 8x4 xc:cyan -colorspace cmyk -depth 16 cmyk-16-bit.tiff
convert -size 8x4 xc:red -depth 16 rgb-16-bit.tiff
head -c 300 rgb-16-bit.tiff >rgb-16-bit-cut.tiff
