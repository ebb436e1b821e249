"""Reads the resources of a Windows program (PE32+): the resource directory's tree, the version
resource's fields, and the entries of an icon group."""

import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(path):
    """{type: {name: {language: bytes}}} of the program at `path`; names and types are numbers
    or strings."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("%s: not a PE file" % path)
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise ValueError("%s: not a 64-bit program" % path)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    if rsrc_size == 0:
        return {}
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            _, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            if vaddr <= rva < vaddr + max(vsize, rawsize):
                return rawptr + rva - vaddr
        raise ValueError("RVA %#x in no section" % rva)

    base = offset(rsrc_rva)

    def name(value):
        if value & 0x80000000:
            at = base + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, at)[0]
            return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return value

    def directory(at):
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name(key), target

    tree = {}
    for kind, kind_dir in directory(0):
        for item, item_dir in directory(kind_dir & 0x7FFFFFFF):
            for lang, leaf in directory(item_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                tree.setdefault(kind, {}).setdefault(item, {})[lang] = data[offset(rva):offset(rva) + size]
    return tree


def only(entries):
    """The one language's data of a resource."""
    (value,) = entries.values()
    return value


def version_info(block):
    """(fixed file version as four numbers, {string name: value}) of a VS_VERSIONINFO resource."""
    strings = {}
    fixed = None

    def walk(at, end, depth):
        nonlocal fixed
        while at < end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if depth == 0:
                signature, _, ms, ls = struct.unpack_from("<IIII", block, value_at)
                if signature != 0xFEEF04BD:
                    raise ValueError("no VS_FIXEDFILEINFO")
                fixed = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
                children = (value_at + value_length + 3) & ~3
            elif kind == 1 and depth == 3:
                strings[key] = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
                children = at + length
            else:
                children = (value_at + (2 * value_length if kind == 1 else value_length) + 3) & ~3
            walk(children, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(block), 0)
    return fixed, strings


def icon_group_sizes(group):
    """The (width, height) of each image an icon group lists (0 means 256)."""
    _, _, count = struct.unpack_from("<HHH", group, 0)
    return [struct.unpack_from("<BB", group, 6 + 14 * i) for i in range(count)]
