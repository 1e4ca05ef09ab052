"""Makes and reads pictures for the picture tests, with python3-pil as an
independent encoder and decoder.

  make <kind> <width> <height> <format> <path>   kind: vgradient (red channel
      rises 0..255 from the top row to the bottom, green from left to right),
      solid-<rrggbb>
  pad <path> <size>            appends zero bytes until the file has size bytes
  giantpng <path> <w> <h>      a PNG whose header claims w x h (no pixel data)
  probe <path> x,y ...         prints {"size": [w, h], "mode": m, "pixels": [[r, g, b, a], ...]}
"""
import json
import struct
import sys
import zlib

from PIL import Image


def make(kind, width, height, fmt, path):
    if kind == "vgradient":
        column = Image.linear_gradient("L").resize((1, height))
        row = Image.linear_gradient("L").rotate(90, expand=True).resize((width, 1))
        red = column.resize((width, height))
        green = row.resize((width, height))
        blue = Image.new("L", (width, height), 128)
        image = Image.merge("RGB", (red, green, blue))
    elif kind.startswith("solid-"):
        value = int(kind[6:], 16)
        image = Image.new("RGB", (width, height), ((value >> 16) & 255, (value >> 8) & 255, value & 255))
    else:
        raise SystemExit("unknown kind " + kind)
    image.save(path, fmt, quality=95) if fmt == "JPEG" else image.save(path, fmt)


def pad(path, size):
    with open(path, "ab") as out:
        out.seek(0, 2)
        missing = size - out.tell()
        if missing < 0:
            raise SystemExit("file already larger")
        out.write(b"\0" * missing)


def giant_png(path, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def probe(path, points):
    image = Image.open(path)
    image.load()
    rgba = image.convert("RGBA")
    pixels = []
    for point in points:
        x, y = (int(v) for v in point.split(","))
        pixels.append(list(rgba.getpixel((x, y))))
    print(json.dumps({"size": list(image.size), "mode": image.mode, "format": image.format, "pixels": pixels}))


def main(argv):
    command = argv[1]
    if command == "make":
        make(argv[2], int(argv[3]), int(argv[4]), argv[5], argv[6])
    elif command == "pad":
        pad(argv[2], int(argv[3]))
    elif command == "giantpng":
        giant_png(argv[2], int(argv[3]), int(argv[4]))
    elif command == "probe":
        probe(argv[2], argv[3:])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
