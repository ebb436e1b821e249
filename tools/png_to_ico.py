#!/usr/bin/env python3
"""Makes a Windows icon file from the program's PNG picture (8-bit RGBA, not interlaced): one
32-bit bitmap entry per size, scaled down by averaging the pixels each new pixel covers. Bitmap
entries, not PNG ones, so that every Windows version and wine's tray draw them.

    png_to_ico.py key_card.png key_card.ico 16 24 32 48 64
"""

import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color != 6 or interlace != 0:
        raise SystemExit("%s: needs 8-bit RGBA without interlacing" % path)
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def scaled(width, height, rows, size):
    """RGBA rows of size x size: each pixel the average, weighted by alpha, of what it covers."""
    out = []
    for y in range(size):
        y0, y1 = y * height / size, (y + 1) * height / size
        line = bytearray()
        for x in range(size):
            x0, x1 = x * width / size, (x + 1) * width / size
            sums, area = [0.0] * 4, 0.0
            for sy in range(int(y0), min(height, int(y1 + 0.999999))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(width, int(x1 + 0.999999))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx * 4:sx * 4 + 4]
                    sums[0] += r * a * w
                    sums[1] += g * a * w
                    sums[2] += b * a * w
                    sums[3] += a * w
                    area += w
            alpha = sums[3] / area
            pixel = [round(sums[i] / sums[3]) if sums[3] else 0 for i in range(3)] + [round(alpha)]
            line += bytes(pixel)
        out.append(line)
    return out


def bitmap_entry(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    # The mask marks transparent pixels for systems that ignore the alpha channel.
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main():
    source, target, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    width, height, rows = read_png(source)
    entries = [(size, bitmap_entry(size, scaled(width, height, rows, size))) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    images = b""
    for size, image in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(images))
        images += image
    with open(target, "wb") as f:
        f.write(directory + images)


if __name__ == "__main__":
    main()
