#!/usr/bin/env python3
"""Release check of setup.exe: what a CD may ship.

Fails (exit 1) when the 32-bit setup.exe is not a PE for i386 with the GUI subsystem and
subsystem version 4.0, imports a DLL other than the system ones it may rely on, imports a
function that is not on the Windows 95 allowlist, lacks its version strings, lacks the DEP
and ASLR marks or the relocations ASLR needs, or is larger than 32 KiB. Prints the size of
every build it is given.

usage: release_check.py WIN32_SETUP_EXE [OTHER_BUILD ...]
"""
import os
import struct
import sys

ALLOWED_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL", "OLE32.DLL", "OLEAUT32.DLL"}
MAX_SIZE = 32 * 1024
VERSION_STRINGS = {
    "FileVersion": "1, 0, 0, 4",
    "ProductVersion": "1, 0, 0, 4",
    "FileDescription": "Preinstaller",
    "InternalName": "setup",
}
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, optional_size, self.characteristics) = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic != 0x10B:
            raise ValueError("not a PE32 (32-bit) image")
        (self.os_major, self.os_minor) = struct.unpack_from("<HH", data, opt + 40)
        (self.sub_major, self.sub_minor) = struct.unpack_from("<HH", data, opt + 48)
        (self.subsystem, self.dll_characteristics) = struct.unpack_from("<HH", data, opt + 68)
        directories = opt + 96
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for _, vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise ValueError("address %#x lies in no section" % rva)

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, size = self.directories[1]
        found = []
        if not size:
            return found
        at = self.offset(rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                return found
            dll = self.cstring(name)
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<I", self.data, entry)[0]
                if value == 0:
                    break
                if value & 0x80000000:
                    found.append((dll, "#%d" % (value & 0xFFFF)))
                else:
                    found.append((dll, self.cstring(value + 2)))
                entry += 4
            at += 20


def version_string(data, key):
    """The value that follows a key of the version resource (UTF-16, zero-padded)."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    while at >= 0 and at % 2:
        at = data.find(needle, at + 1)
    if at < 0:
        return None
    at += len(needle)
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def load_allowlist(path):
    allowed = set()
    with open(path) as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if line:
                dll, function = line.split()
                allowed.add((dll.upper(), function))
    return allowed


def check(path, allowlist):
    problems = []
    data = open(path, "rb").read()
    try:
        image = PeImage(data)
    except ValueError as error:
        return ["%s: %s" % (path, error)]
    if image.machine != 0x14C:
        problems.append("machine is %#x, not i386" % image.machine)
    if image.subsystem != 2:
        problems.append("subsystem is %d, not the Windows GUI (2)" % image.subsystem)
    if (image.sub_major, image.sub_minor) != (4, 0):
        problems.append("subsystem version is %d.%d, not 4.0" % (image.sub_major, image.sub_minor))
    if (image.os_major, image.os_minor) != (4, 0):
        problems.append("OS version is %d.%d, not 4.0" % (image.os_major, image.os_minor))
    for dll, function in image.imports():
        if dll.upper() not in ALLOWED_DLLS:
            problems.append("imports %s from %s, which is not a system DLL it may rely on" % (function, dll))
        elif (dll.upper()[:-4], function) not in allowlist:
            problems.append("imports %s!%s, which is not on the Windows 95 allowlist" % (dll, function))
    for key, expected in VERSION_STRINGS.items():
        value = version_string(data, key)
        if value != expected:
            problems.append("version string %s is %r, not %r" % (key, value, expected))
    if not image.dll_characteristics & NX_COMPAT:
        problems.append("not marked NX_COMPAT (DEP)")
    if not image.dll_characteristics & DYNAMIC_BASE:
        problems.append("not marked DYNAMIC_BASE (ASLR)")
    if image.characteristics & IMAGE_FILE_RELOCS_STRIPPED or not image.directories[5][1]:
        problems.append("has no relocations, so ASLR cannot move it")
    if len(data) > MAX_SIZE:
        problems.append("is %d bytes, over the %d allowed" % (len(data), MAX_SIZE))
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    allowlist = load_allowlist(os.path.join(os.path.dirname(os.path.abspath(__file__)), "win95-imports.txt"))
    for path in argv[1:]:
        print("size of %s: %d bytes" % (path, os.path.getsize(path)))
    problems = check(argv[1], allowlist)
    for problem in problems:
        print("release check: %s: %s" % (argv[1], problem), file=sys.stderr)
    if problems:
        return 1
    print("release check: %s passed" % argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
