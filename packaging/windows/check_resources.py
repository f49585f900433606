#!/usr/bin/env python3
"""Checks the resources of progresija.exe, as Windows reads them: the version
information Explorer shows, the application manifest, and the icon at 16,
32, 48 and 256 pixels; and that the exe carries no time stamp. Prints what it
found, one line each, and exits 1 on the first kind of fault it finds.

Usage: check_resources.py EXE VERSION [ICON]
With ICON (a .ico file, as make_icon.py writes it), the exe's icon images
must be exactly that file's.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ICON_SIZES = [16, 32, 48, 256]
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]

faults = []


def check(condition, fault):
    if not condition:
        faults.append(fault)
    return condition


def resources_of_type(pe, kind):
    """{id: bytes} of every resource of that type, whatever its language."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for named in entry.directory.entries:
            for language in named.directory.entries:
                data = language.data.struct
                found[named.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


def check_version(pe, version):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    print("version information: " + "; ".join(f"{k}={v}" for k, v in sorted(strings.items())))
    for key, expected in [("ProductName", "progresija"), ("OriginalFilename", "progresija.exe"),
                          ("InternalName", "progresija"), ("FileVersion", version),
                          ("ProductVersion", version)]:
        check(strings.get(key) == expected, f"{key} is {strings.get(key)!r}, not {expected!r}")
    check(strings.get("FileDescription"), "no FileDescription")
    check(strings.get("LegalCopyright", "").startswith("Copyright (c) "), "no LegalCopyright")
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if check(fixed is not None, "no fixed version information"):
        numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
        expected = [int(part) for part in version.split(".")] + [0]
        check(numbers == expected[:4], f"the fixed file version is {numbers}, not {expected[:4]}")


def check_manifest(pe):
    manifests = resources_of_type(pe, RT_MANIFEST)
    if not check(list(manifests) == [1], f"manifests {sorted(manifests)}, not one numbered 1"):
        return
    root = ElementTree.fromstring(manifests[1])
    texts = {element.tag.split("}")[1]: (element.text or "").strip() for element in root.iter()}
    systems = [element.get("Id") for element in root.iter() if element.tag.endswith("}supportedOS")]
    print(f"manifest: activeCodePage={texts.get('activeCodePage')}; "
          f"longPathAware={texts.get('longPathAware')}; supportedOS="
          + ", ".join(SUPPORTED_OS.get(system, system) for system in systems))
    check(texts.get("activeCodePage") == "UTF-8", "the active code page is not UTF-8")
    check(texts.get("longPathAware") == "true", "not long-path aware")
    check(set(systems) == set(SUPPORTED_OS), "the supported systems are not Windows 7 to 11")


def image_size(data):
    """The width and height of an icon image: PNG or a bitmap whose height
    counts the AND mask too."""
    if data.startswith(PNG_SIGNATURE):
        return struct.unpack(">II", data[16:24]), "PNG"
    width, double_height = struct.unpack("<ii", data[4:12])
    return (width, double_height // 2), "bitmap"


# The channels of each PNG colour type: grey, RGB, palette, grey and alpha,
# RGBA.
PNG_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def image_bits(data):
    """The bits a pixel of an icon image has, and whether they hold alpha."""
    if data.startswith(PNG_SIGNATURE):
        depth, colour_type = data[24], data[25]
        return depth * PNG_CHANNELS.get(colour_type, 0), colour_type in (4, 6)
    bits = struct.unpack("<H", data[14:16])[0]
    return bits, bits == 32


def check_icon(pe, expected_icon):
    groups = resources_of_type(pe, RT_GROUP_ICON)
    icons = resources_of_type(pe, RT_ICON)
    if not check(len(groups) == 1, f"{len(groups)} icon groups, not one"):
        return
    group = next(iter(groups.values()))
    count = struct.unpack("<HHH", group[:6])[2]
    images = []
    for index in range(count):
        entry = group[6 + 14 * index:6 + 14 * (index + 1)]
        group_bits = struct.unpack("<H", entry[6:8])[0]
        icon_id = struct.unpack("<H", entry[12:14])[0]
        if check(icon_id in icons, f"the icon group names a missing image {icon_id}"):
            images.append(icons[icon_id])
            bits, alpha = image_bits(icons[icon_id])
            size = image_size(icons[icon_id])[0][0]
            check(bits == group_bits, f"the {size}-pixel image has {bits} bits a pixel, its group entry says {group_bits}")
            check(alpha, f"the {size}-pixel image has no alpha")
    described = []
    for data in images:
        (width, height), form = image_size(data)
        bits, alpha = image_bits(data)
        described.append(f"{width}x{height} {form} {bits}-bit{' with alpha' if alpha else ''}")
    print("icon: " + ", ".join(described))
    sizes = sorted(image_size(data)[0] for data in images)
    check(sizes == [(size, size) for size in ICON_SIZES], f"icon sizes {sizes}, not {ICON_SIZES}")
    if expected_icon:
        with open(expected_icon, "rb") as file:
            ico = file.read()
        wanted = []
        for index in range(struct.unpack("<HHH", ico[:6])[2]):
            size, offset = struct.unpack("<II", ico[6 + 16 * index + 8:6 + 16 * index + 16])
            wanted.append(ico[offset:offset + size])
        check(images == wanted, f"the exe's icon images differ from {expected_icon}")
        print(f"icon: the same images as {expected_icon}")


def check_no_time_stamp(pe):
    stamps = {"file header": pe.FILE_HEADER.TimeDateStamp}
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        stamps["resource directory"] = pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp
    print("time stamps: " + ", ".join(f"{where} {stamp}" for where, stamp in stamps.items()))
    check(all(stamp == 0 for stamp in stamps.values()), "the exe carries a time stamp")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: check_resources.py EXE VERSION [ICON]")
    pe = pefile.PE(sys.argv[1])
    check_version(pe, sys.argv[2])
    check_manifest(pe)
    check_icon(pe, sys.argv[3] if len(sys.argv) == 4 else None)
    check_no_time_stamp(pe)
    for fault in faults:
        print(f"FAIL: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
