#!/usr/bin/env python3
"""Release check of setup.exe: what a CD may ship.

Fails (exit 1) when the 32-bit setup.exe is not a PE for i386 with the GUI subsystem and
subsystem version 4.0, imports a DLL other than the system ones it may rely on, imports a
function that is not on the Windows 95 allowlist, lacks its version strings, lacks the DEP
and ASLR marks or the relocations ASLR needs, or is larger than 32 KiB; when its resource
KEYFINGERPRINT is missing or is not the fingerprint of the keys in its build folder's
CMakeCache.txt; when it carries a time stamp; and when a second build of the same sources
with the same settings, in another source and build folder, differs from it in any byte
(the second build is made here, or given with --twin). Prints the size of every build it is
given.

usage: release_check.py WIN32_SETUP_EXE [OTHER_BUILD ...] [--twin SECOND_WIN32_SETUP_EXE]
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ALLOWED_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL", "OLE32.DLL", "OLEAUT32.DLL"}
MAX_SIZE = 32 * 1024
VERSION_STRINGS = {
    "FileVersion": "1, 0, 0, 4",
    "ProductVersion": "1, 0, 0, 4",
    "FileDescription": "Preinstaller",
    "InternalName": "setup",
}
FINGERPRINT_RESOURCE = "KEYFINGERPRINT"
RT_RCDATA = 10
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
        (self.machine, sections, self.time_stamp, _, _, optional_size, self.characteristics) = \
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


    def resource(self, type_id, name):
        """The bytes of a resource (first language) and the time stamps of the directories on
        its way; None when there is no such resource."""
        rva, size = self.directories[2]
        if not size:
            return None
        base = self.offset(rva)
        stamps = []

        def find(directory, wanted):
            stamps.append(struct.unpack_from("<I", self.data, base + directory + 4)[0])
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for n in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * n)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le").upper()
                if wanted is None or key == wanted:
                    return target
            return None

        target = 0x80000000  # the root directory
        for wanted in (type_id, name.upper(), None):  # type, name, the first language
            if target is None or not target & 0x80000000:
                return None
            target = find(target & 0x7FFFFFFF, wanted)
        if target is None or target & 0x80000000:
            return None
        data_rva, data_size = struct.unpack_from("<II", self.data, base + target)
        start = self.offset(data_rva)
        return self.data[start:start + data_size], stamps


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


def cache_values(build_dir):
    """The settings of a CMake build folder, from its CMakeCache.txt."""
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as file:
        for line in file:
            if line.startswith(("#", "//")) or "=" not in line or ":" not in line.split("=", 1)[0]:
                continue
            key, value = line.rstrip("\n").split("=", 1)
            values[key.split(":", 1)[0]] = value
    return values


def key_fingerprint(ini_entry_key, registry_record_key):
    """The fingerprint of the two cipher keys, as cmake/keys.cmake computes it."""
    text = "setup key fingerprint 1\nIniEntryKey=%s\nRegistryRecordKey=%s\n" % (ini_entry_key, registry_record_key)
    return hashlib.sha256(text.encode("ascii")).digest()


def check_fingerprint(image, build_dir):
    try:
        found = image.resource(RT_RCDATA, FINGERPRINT_RESOURCE)
    except (struct.error, ValueError) as error:
        return ["its resource directory cannot be read: %s" % error]
    if found is None:
        return ["has no resource RCDATA %s (the fingerprint of its cipher keys)" % FINGERPRINT_RESOURCE]
    data, stamps = found
    problems = []
    if any(stamps):
        problems.append("its resource directories carry time stamps %s" % stamps)
    try:
        cache = cache_values(build_dir)
        expected = key_fingerprint(cache["SETUP_INI_ENTRY_KEY"], cache["SETUP_REGISTRY_RECORD_KEY"])
    except (OSError, KeyError) as error:
        return problems + ["cannot read the keys of its build folder %s: %s" % (build_dir, error)]
    if data != expected:
        problems.append("its key fingerprint %s is not %s, that of the keys of %s"
                        % (data.hex(), expected.hex(), build_dir))
    return problems


def build_twin(setup_exe, work):
    """Builds setup.exe again from a copy of the sources in `work`, with the settings of the
    build folder of `setup_exe`; returns the path of the new setup.exe."""
    build_dir = os.path.dirname(os.path.abspath(setup_exe))
    cache = cache_values(build_dir)
    source = cache["CMAKE_HOME_DIRECTORY"]
    copy = os.path.join(work, "source")
    shutil.copytree(source, copy, symlinks=True,
                    ignore=lambda folder, names: [n for n in names if folder == source and n in ("build", ".git")])
    toolchain = cache.get("CMAKE_TOOLCHAIN_FILE", "")
    if toolchain.startswith(source + os.sep):
        toolchain = os.path.join(copy, os.path.relpath(toolchain, source))
    settings = ["-D%s=%s" % (key, cache[key]) for key in
                ("CMAKE_BUILD_TYPE", "SETUP_INI_ENTRY_KEY", "SETUP_REGISTRY_RECORD_KEY") if key in cache]
    if toolchain:
        settings.append("-DCMAKE_TOOLCHAIN_FILE=" + toolchain)
    twin_dir = os.path.join(work, "build")
    subprocess.run(["cmake", "-S", copy, "-B", twin_dir, "-G", cache.get("CMAKE_GENERATOR", "Ninja")] + settings,
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", twin_dir, "--target", "setup"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(twin_dir, os.path.basename(setup_exe))


def compare(first, second):
    """The differences between two builds, each named by the first bytes that differ."""
    a = open(first, "rb").read()
    b = open(second, "rb").read()
    if a == b:
        return []
    if len(a) != len(b):
        return ["a second build %s is %d bytes, this one %d" % (second, len(b), len(a))]
    offsets = [n for n in range(len(a)) if a[n] != b[n]]
    return ["a second build %s differs in %d bytes, first at %s"
            % (second, len(offsets), ", ".join("%#x" % n for n in offsets[:8]))]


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
    if image.time_stamp:
        problems.append("carries the time stamp %#x, so no two builds are alike" % image.time_stamp)
    problems += check_fingerprint(image, os.path.dirname(os.path.abspath(path)))
    return problems


def main(argv):
    twin = None
    if "--twin" in argv:
        at = argv.index("--twin")
        twin = argv[at + 1] if at + 1 < len(argv) else None
        argv = argv[:at] + argv[at + 2:]
        if twin is None:
            argv = []
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    allowlist = load_allowlist(os.path.join(os.path.dirname(os.path.abspath(__file__)), "win95-imports.txt"))
    for path in argv[1:]:
        print("size of %s: %d bytes" % (path, os.path.getsize(path)))
    problems = check(argv[1], allowlist)
    with tempfile.TemporaryDirectory(prefix="setup-twin-") as work:
        try:
            if twin is None:
                print("release check: building a second %s from a copy of its sources" % argv[1])
                twin = build_twin(argv[1], work)
            problems += compare(argv[1], twin)
        except (OSError, KeyError, subprocess.CalledProcessError) as error:
            problems.append("no second build to compare with: %s" % error)
    for problem in problems:
        print("release check: %s: %s" % (argv[1], problem), file=sys.stderr)
    if problems:
        return 1
    print("release check: %s passed" % argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
