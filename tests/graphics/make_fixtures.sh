#!/bin/sh
# Regenerates the sample pictures under tests/graphics/samples with
# ImageMagick, so the decoders are checked against files a real encoder
# wrote. The results are kept in the repository; the tests do not need
# ImageMagick to run.
set -eu
out=$(cd "$(dirname "$0")/samples" && pwd)
convert=${CONVERT:-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 13 x 9: odd sizes, so row padding and nibble order matter.
{ echo P3; echo 13 9; echo 255
  for y in 0 1 2 3 4 5 6 7 8; do for x in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
    v=$(( (x * 3 + y * 5 + x * y) % 8 ))
    echo "$(( (v & 1) * 255 )) $(( ((v >> 1) & 1) * 255 )) $(( ((v >> 2) & 1) * 255 ))"
  done; done; } > "$work/colour8.ppm"
{ echo P3; echo 13 9; echo 255
  for y in 0 1 2 3 4 5 6 7 8; do for x in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
    v=$(( (x * 7 + y * 13 + x * y) % 64 ))
    echo "$(( (v & 3) * 85 )) $(( ((v >> 2) & 3) * 85 )) $(( ((v >> 4) & 3) * 85 ))"
  done; done; } > "$work/colour64.ppm"
{ echo P1; echo 13 9
  for y in 0 1 2 3 4 5 6 7 8; do for x in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
    printf '%s ' $(( (x * x + y) % 3 == 0 ? 1 : 0 ))
  done; echo; done; } > "$work/bw.pbm"

$convert "$work/colour8.ppm" "PNG24:$out/bmp_ref_colour8.png"
$convert "$work/colour64.ppm" "PNG24:$out/bmp_ref_colour64.png"
$convert "$work/bw.pbm" "PNG24:$out/bmp_ref_bw.png"

$convert "$work/bw.pbm" -type bilevel "BMP3:$out/bmp_1bpp.bmp"
$convert "$work/colour8.ppm" -type palette -compress None "BMP3:$out/bmp_4bpp.bmp"
$convert "$work/colour64.ppm" -type palette -compress None "BMP3:$out/bmp_8bpp.bmp"
$convert "$work/colour64.ppm" -type palette -compress RLE "BMP3:$out/bmp_rle8.bmp"
$convert "$work/colour64.ppm" -type truecolor "BMP3:$out/bmp_24bpp.bmp"
$convert "$work/colour64.ppm" -type truecolor "BMP:$out/bmp_v5_24bpp.bmp"
$convert "$work/colour8.ppm" -define bmp:subtype=RGB565 "BMP:$out/bmp_16bpp_565.bmp"
$convert "$work/colour8.ppm" -define bmp:subtype=RGB555 "BMP:$out/bmp_16bpp_555.bmp"
$convert "$work/colour64.ppm" -alpha on -type truecoloralpha "BMP:$out/bmp_32bpp_bitfields.bmp"
$convert "$work/colour64.ppm" "BMP2:$out/bmp_os2.bmp"

# Icons: five entries, of which the 24 x 24 one is nearest 32 x 32 among those
# with the most colours (the 32 x 32 one has two colours only).
$convert -size 16x16 gradient:red-maroon -alpha set -channel A -fx 'i<8?1:0.5' +channel "$work/r16.png"
$convert -size 24x24 xc:lime -alpha set -channel A -fx 'i<12?1:0.5' +channel "$work/g24.png"
$convert -size 48x48 gradient:yellow-olive -alpha set -channel A -fx 'i<24?1:0.5' +channel "$work/y48.png"
$convert -size 32x32 gradient:blue-navy -colors 8 -type palette "$work/b32.png"
$convert -size 256x256 xc:magenta "$work/m256.png"
$convert "$work/r16.png" "$work/g24.png" "$work/y48.png" "$work/b32.png" "$work/m256.png" "ICO:$out/ico_multi.ico"
# 16 x 16: red, with a blue top-left quarter.
$convert -size 16x16 xc:red -fill blue -draw 'rectangle 0,0 7,7' -type truecolor "ICO:$out/ico_16x16.ico"

# A CMYK JPEG as Adobe's applications write them.
$convert -size 40x30 xc:red -fill blue -draw 'rectangle 20,0 39,29' -colorspace CMYK -quality 95 "JPEG:$out/jpeg_cmyk.jpg"
# Seeds for the JPEG fuzz target: baseline colour, progressive grayscale.
$convert -size 32x24 xc:red -fill blue -draw 'rectangle 16,0 31,23' -quality 90 "JPEG:$out/jpeg_baseline.jpg"
$convert -size 32x24 gradient:white-black -colorspace Gray -interlace JPEG -quality 80 "JPEG:$out/jpeg_progressive_gray.jpg"
