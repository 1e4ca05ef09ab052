#!/usr/bin/env python3
"""A strict ADIF reader over raw bytes: each <NAME:n> takes exactly the n UTF-8
bytes after it, and only white space may stand between fields. Prints
{"header": {...}, "records": [...]} as JSON with upper-case names, or an error
on stderr and exit status 1."""
import json
import re
import sys

FIELD = re.compile(rb'<([A-Za-z0-9_]+)(?::([0-9]+)(?::[A-Za-z])?)?>')


def fail(message):
    sys.stderr.write(message + '\n')
    sys.exit(1)


def read(data):
    pos = 0
    header = {}
    records = []
    current = {}
    in_header = not data.startswith(b'<')
    if in_header:
        first = data.find(b'<')
        if first < 0:
            fail('no fields')
        pos = first
    while pos < len(data):
        while pos < len(data) and data[pos:pos + 1] in (b' ', b'\n', b'\r', b'\t'):
            pos += 1
        if pos >= len(data):
            break
        match = FIELD.match(data, pos)
        if not match:
            fail('unexpected bytes at %d: %r' % (pos, data[pos:pos + 20]))
        name = match.group(1).decode('ascii').upper()
        pos = match.end()
        if name == 'EOH':
            if not in_header:
                fail('EOH outside the header')
            in_header = False
            continue
        if name == 'EOR':
            if in_header:
                fail('EOR inside the header')
            records.append(current)
            current = {}
            continue
        if match.group(2) is None:
            fail('field %s without a length' % name)
        length = int(match.group(2))
        raw = data[pos:pos + length]
        if len(raw) != length:
            fail('field %s runs past the end' % name)
        pos += length
        nxt = data[pos:pos + 1]
        if nxt not in (b'', b' ', b'\n', b'\r', b'\t', b'<'):
            fail('field %s: length %d does not end the value (next %r)' % (name, length, nxt))
        try:
            value = raw.decode('utf-8')
        except UnicodeDecodeError:
            fail('field %s: not UTF-8 within its length' % name)
        target = header if in_header else current
        if name in target:
            fail('field %s twice' % name)
        target[name] = value
    if in_header:
        fail('no EOH')
    if current:
        fail('fields after the last EOR')
    return {'header': header, 'records': records}


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as f:
        print(json.dumps(read(f.read()), ensure_ascii=False))
