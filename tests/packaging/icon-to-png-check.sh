#!/usr/bin/env bash
# icon-to-png: the real icon becomes a PNG of each theme size (whole multiples keep every pixel
# sharp: each drawn pixel a block of one colour) and an SVG; bad input and a size below the
# drawn one are refused with one line and leave no output file; a wrong command line gets
# status 2.
#   icon-to-png-check.sh ICON-TO-PNG ICON.xpm
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
tool=$1
icon=$2

"$tool" "$icon" "$work/icon.png" 32 || fail "the real icon was refused"
is_png_32x32 "$work/icon.png" || fail "the real icon did not become a 32 x 32 PNG"
for size in 48 64 128 256; do
    "$tool" "$icon" "$work/icon-$size.png" "$size" || fail "the real icon was refused at $size"
    png_size_is "$work/icon-$size.png" "$size" || fail "the $size icon is not $size x $size"
done
# At 256 (8 x 32) every 8 x 8 block is one drawn pixel: the same 32 x 32 picture, not blurred.
python3 - "$work/icon.png" "$work/icon-256.png" <<'PY' || fail "the 256 icon is not the drawn pixels, each repeated 8 x 8"
import sys, zlib, struct
def pixels(path):
    data = open(path, 'rb').read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'expected 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw, rows, stride, prev = zlib.decompress(idat), [], width * 4, bytearray(width * 4)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return width, rows
w, small = pixels(sys.argv[1])
W, big = pixels(sys.argv[2])
k = W // w
for y in range(W):
    for x in range(W):
        if big[y][x * 4:x * 4 + 4] != small[y // k][(x // k) * 4:(x // k) * 4 + 4]:
            sys.exit(1)
PY
"$tool" "$icon" "$work/icon.svg" scalable || fail "the real icon was refused as SVG"
grep -q '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"' "$work/icon.svg" ||
    fail "the SVG icon has no 32 x 32 view box"
[ "$(grep -c '<rect ' "$work/icon.svg")" -gt 10 ] || fail "the SVG icon draws almost nothing"

printf 'not a picture\n' >"$work/text.xpm"
# case | arguments | status | what the error line must name
while IFS='|' read -r name arguments status message; do
    rm -f "$work/out.png"
    read -ra args <<<"${arguments//@/$work/}"
    args=("${args[@]//ICON/$icon}")
    actual=0
    "$tool" "${args[@]}" 2>"$work/err" || actual=$?
    if [ "$actual" != "$status" ]; then
        fail "$name: status $actual, expected $status"
    fi
    if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q -- "$message" "$work/err"; then
        fail "$name: error '$(cat "$work/err")' does not say '$message' in one line"
    fi
    [ ! -e "$work/out.png" ] || fail "$name: wrote an output file"
done <<'CASES'
not a picture|@text.xpm @out.png 32|1|not a picture in XPM form
missing file|@missing.xpm @out.png 32|1|missing.xpm
below the drawn size|ICON @out.png 16|1|larger than 16 x 16
no such folder for the output|ICON @no/such/out.png 32|1|out.png
size not a number|ICON @out.png 3x|2|usage
size zero|ICON @out.png 0|2|usage
missing argument|ICON @out.png|2|usage
CASES

finish
