#!/usr/bin/python3
"""Static checks of a built Windows program file with tools that are not ours:
objdump (binutils), wrestool (icoutils) and pefile (python3-pefile), plus a
field-by-field reading of the version resource.

  check_pe.py --exe velmora.exe --arch x86|x64 --ico resources/velmora.ico \
              --block build/linux/menu/form1.block
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import unittest

import pefile

ARGS = None

# The DLLs the program may import: each comes with every Windows.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll",
               "msvcrt.dll"}

MACHINES = {"x86": (0x014C, 0x10B, "pei-i386"), "x64": (0x8664, 0x20B, "pei-x86-64")}

# type, name, language, size (None: whatever the strings make it)
RESOURCES = [
    (14, 1, 0, 20),
    (3, 30001, 0, 1384),
    (16, 1, 0x0804, None),
]

VERSION_STRINGS = ["CompanyName", "ProductName", "FileVersion", "ProductVersion",
                   "InternalName", "OriginalFilename"]


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def wrestool_raw(type_, name):
    return run("wrestool", "-x", "--raw", "--type=%d" % type_, "--name=%d" % name, ARGS.exe)


# ------------------------------------------------------------------ version resource
class Node:
    """One block of a version resource: key, value bytes, text flag, children."""

    def __init__(self, key, value, is_text, children, length):
        self.key, self.value, self.is_text = key, value, is_text
        self.children, self.length = children, length


def align4(n):
    return (n + 3) & ~3


def parse_node(data, at):
    length, value_length, type_ = struct.unpack_from("<HHH", data, at)
    if length < 6 or at + length > len(data):
        raise ValueError("block at %d: length %d runs past %d bytes" % (at, length, len(data)))
    end = at + length
    p = at + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    size = value_length * 2 if type_ == 1 else value_length
    value = data[p:p + size]
    p = align4(p + size)
    children = []
    while p < end:
        child = parse_node(data, p)
        children.append(child)
        p = align4(p + child.length)
    return Node(key, value, type_ == 1, children, length)


def text(node):
    return node.value.decode("utf-16-le").rstrip("\0")


# ------------------------------------------------------------------ the checks
class ProgramFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(ARGS.exe)
        with open(ARGS.exe, "rb") as f:
            cls.data = f.read()

    def test_machine_format_and_subsystem(self):
        machine, magic, objdump_format = MACHINES[ARGS.arch]
        self.assertEqual(self.pe.FILE_HEADER.Machine, machine)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, magic)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertTrue(self.pe.is_exe())
        headers = run("objdump", "-p", ARGS.exe).decode()
        self.assertIn("file format %s" % objdump_format, headers)
        self.assertRegex(headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_imports_only_system_dlls(self):
        from_pefile = {e.dll.decode().lower() for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        headers = run("objdump", "-p", ARGS.exe).decode()
        from_objdump = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertEqual(from_pefile, from_objdump, "the two tools disagree")
        self.assertLessEqual(from_pefile, SYSTEM_DLLS,
                             "imports a DLL that does not come with Windows")

    def test_resources_listed_exactly(self):
        listing = run("wrestool", "-l", ARGS.exe).decode()
        found = []
        for line in listing.splitlines():
            m = re.match(r"--type=(\d+) --name=(\d+) --language=(\d+) \[.*size=(\d+)\]", line)
            self.assertIsNotNone(m, "unexpected resource line: " + line)
            found.append(tuple(int(g) for g in m.groups()))
        self.assertEqual(len(found), len(RESOURCES), listing)
        for (type_, name, lang, size), got in zip(sorted(RESOURCES), sorted(found)):
            with self.subTest(type=type_, name=name):
                self.assertEqual(got[:3], (type_, name, lang))
                if size is not None:
                    self.assertEqual(got[3], size)

    def test_icon_is_the_window_icon(self):
        with open(ARGS.ico, "rb") as f:
            ico = f.read()
        self.assertEqual(len(ico), 1406)
        self.assertEqual(wrestool_raw(3, 30001), ico[22:1406])

    def test_icon_group(self):
        group = wrestool_raw(14, 1)
        self.assertEqual(len(group), 20)
        reserved, type_, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, type_, count), (0, 1, 1))
        fields = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual(fields, (16, 16, 0, 0, 1, 8, 1384, 30001))

    def test_version_resource_field_by_field(self):
        data = wrestool_raw(16, 1)
        root = parse_node(data, 0)
        self.assertEqual(root.length, len(data))
        self.assertEqual(root.key, "VS_VERSION_INFO")
        self.assertFalse(root.is_text)
        self.assertEqual(len(root.value), 52)
        fixed = struct.unpack("<13I", root.value)
        expected = {
            "signature": 0xFEEF04BD, "structure version": 0x00010000,
            "file version MS": 0x00010000, "file version LS": 0,
            "product version MS": 0x00010000, "product version LS": 0,
            "flags mask": 0, "flags": 0, "OS": 4, "file type": 1, "file subtype": 0,
            "date MS": 0, "date LS": 0,
        }
        for (name, want), got in zip(expected.items(), fixed):
            with self.subTest(field=name):
                self.assertEqual(got, want)

        self.assertEqual([c.key for c in root.children], ["VarFileInfo", "StringFileInfo"])
        var, strings = root.children
        self.assertEqual([c.key for c in var.children], ["Translation"])
        self.assertEqual(struct.unpack("<HH", var.children[0].value), (0x0804, 1200))

        self.assertEqual([t.key for t in strings.children], ["080404B0"])
        table = strings.children[0]
        self.assertEqual([s.key for s in table.children], VERSION_STRINGS)
        values = {s.key: text(s) for s in table.children}
        self.assertTrue(all(s.is_text for s in table.children))
        self.assertEqual(values["FileVersion"], "1.00")
        self.assertEqual(values["ProductVersion"], "1.00")
        for key in ("CompanyName", "ProductName", "InternalName", "OriginalFilename"):
            with self.subTest(string=key):
                self.assertTrue(values[key].strip(), key + " is empty")

    def test_version_as_pefile_reads_it(self):
        # An independent reader of the same block agrees on order and values.
        kinds = [entry.Key.decode() for entry in self.pe.FileInfo[0]]
        self.assertEqual(kinds, ["VarFileInfo", "StringFileInfo"])
        table = self.pe.FileInfo[0][1].StringTable[0]
        self.assertEqual(table.LangID.decode().upper(), "080404B0")
        self.assertEqual([k.decode() for k in table.entries], VERSION_STRINGS)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))

    def test_window_description_is_the_linux_builds(self):
        with open(ARGS.block, "rb") as f:
            block = f.read()
        self.assertGreater(len(block), 89)
        at = self.data.find(block)
        self.assertNotEqual(at, -1, "the block is not in the program file")
        self.assertEqual(self.data.find(block, at + 1), -1, "the block is embedded twice")
        section = self.pe.get_section_by_offset(at)
        self.assertIsNotNone(section)
        self.assertLessEqual(at + len(block),
                             section.PointerToRawData + section.SizeOfRawData)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--arch", choices=sorted(MACHINES), required=True)
    ap.add_argument("--ico", required=True)
    ap.add_argument("--block", required=True)
    ARGS, rest = ap.parse_known_args()
    for path in (ARGS.exe, ARGS.ico, ARGS.block):
        if not os.path.isfile(path):
            print("missing: %s (build the windows presets and the linux preset first)" % path)
            return 1
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
