#!/usr/bin/env python3
"""Writes the context map of a compiled help file from its project.

chmcmd stores each [ALIAS] target as the absolute path of the source file on
the build machine, so context ids resolve to pages the help file does not
hold. This rewrites /#IVB and /#STRINGS from the project's [MAP] and [ALIAS]
sections as uncompressed (section 0) files holding the topics as written.

Usage: fix_context_map.py PROJECT.hhp FILE.chm
"""
import re
import struct
import sys


def read_map(project):
    section, defines, aliases = None, {}, {}
    for raw in open(project, encoding="utf-8", errors="replace"):
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].upper()
        elif section == "MAP":
            m = re.match(r"#define\s+(\w+)\s+(\d+)", line)
            if m:
                defines[m.group(1)] = int(m.group(2))
        elif section == "ALIAS" and "=" in line:
            name, topic = (p.strip() for p in line.split("=", 1))
            aliases[name] = topic
    return sorted((defines[n], t) for n, t in aliases.items() if n in defines)


def encint(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def decint(b, p):
    v = 0
    while True:
        c = b[p]
        p += 1
        v = (v << 7) | (c & 0x7F)
        if c < 0x80:
            return v, p


def fail(why):
    sys.exit("fix_context_map: " + why)


def main(project, chm):
    contexts = read_map(project)
    if not contexts:
        fail("no [MAP]/[ALIAS] pairs in " + project)
    data = bytearray(open(chm, "rb").read())
    if data[:4] != b"ITSF" or struct.unpack_from("<I", data, 4)[0] != 3:
        fail("not a version 3 help file")
    size_at = struct.unpack_from("<Q", data, 0x38)[0] + 0x10
    dir_off = struct.unpack_from("<Q", data, 0x48)[0]
    content = struct.unpack_from("<Q", data, 0x58)[0]
    if data[dir_off:dir_off + 4] != b"ITSP":
        fail("no directory")
    dir_hdr = struct.unpack_from("<I", data, dir_off + 8)[0]
    chunk_size, density, depth = struct.unpack_from("<III", data, dir_off + 0x10)
    nchunks = struct.unpack_from("<I", data, dir_off + 0x2C)[0]
    if depth != 1 or nchunks != 1:
        fail("directory of more than one chunk")
    chunk_at = dir_off + dir_hdr
    chunk = data[chunk_at:chunk_at + chunk_size]
    if chunk[:4] != b"PMGL":
        fail("no listing chunk")
    free = struct.unpack_from("<I", chunk, 4)[0]
    entries, p = [], 20
    while p < chunk_size - free:
        n, p = decint(chunk, p)
        name = bytes(chunk[p:p + n])
        p += n
        sec, p = decint(chunk, p)
        off, p = decint(chunk, p)
        length, p = decint(chunk, p)
        entries.append([name, sec, off, length])

    # New files at the end of section 0, which runs to the end of the file.
    strings = bytearray(b"\0")
    ivb = bytearray(struct.pack("<I", 8 * len(contexts)))
    for number, topic in contexts:
        ivb += struct.pack("<II", number, len(strings))
        strings += topic.encode("utf-8") + b"\0"
    files = {b"/#IVB": bytes(ivb), b"/#STRINGS": bytes(strings)}
    for e in entries:
        if e[0] in files:
            body = files.pop(e[0])
            e[1:] = [0, len(data) - content, len(body)]
            data += body
    if files:
        fail("missing " + ", ".join(n.decode() for n in files))

    body = bytearray()
    quickref = []
    step = 1 + (1 << density)
    for i, (name, sec, off, length) in enumerate(entries):
        if i and i % step == 0:
            quickref.append(len(body))
        body += encint(len(name)) + name + encint(sec) + encint(off) + encint(length)
    tail = b"".join(struct.pack("<H", q) for q in reversed(quickref)) + struct.pack("<H", len(entries))
    if 20 + len(body) + len(tail) > chunk_size:
        fail("listing does not fit its chunk")
    new_free = chunk_size - 20 - len(body)
    new_chunk = bytes(chunk[:4]) + struct.pack("<I", new_free) + bytes(chunk[8:20]) + bytes(body)
    new_chunk += b"\0" * (chunk_size - len(new_chunk) - len(tail)) + tail
    data[chunk_at:chunk_at + chunk_size] = new_chunk
    struct.pack_into("<Q", data, size_at, len(data))
    open(chm, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
