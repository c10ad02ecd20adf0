#!/usr/bin/env python3
"""Compiles the resource files into BinaryData.h / BinaryData.cpp.

Usage: generate_binary_data.py --out DIR FILE...
       generate_binary_data.py --check-names   (checks the naming rule on tricky names)

Every file becomes one byte array with a symbol and a size, named from its file name:
spaces and dots become "_", every other character that is not an ASCII letter, digit or
"_" is dropped, and a leading digit gets a "_" in front. getNamedResource finds a resource
by the hash h = h * 31 + byte of its name (32-bit, wrapping), as the editor's widgets and
the preset table only ever need the data pointers and sizes directly.
"""
import os
import sys


def resource_name(file_name):
    out = []
    for ch in file_name.replace(" ", "_").replace(".", "_"):
        if ("a" <= ch <= "z") or ("A" <= ch <= "Z") or ("0" <= ch <= "9") or ch == "_":
            out.append(ch)
    name = "".join(out)
    if name and name[0].isdigit():
        name = "_" + name
    return name


def name_hash(name):
    h = 0
    for b in name.encode("utf-8"):
        h = (h * 31 + b) & 0xFFFFFFFF
    return h


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def byte_rows(data):
    # String literals of three-digit octal escapes: plain char arrays whose bytes are the same
    # whether char is signed (x86_64) or unsigned (AArch64), each symbol a constant initialiser.
    # The literal's own terminating zero follows the data.
    for i in range(0, len(data), 64):
        yield '"' + "".join("\\%03o" % b for b in data[i:i + 64]) + '"'
    if not data:
        yield '""'



def generate(out_dir, files):
    entries = []
    seen_names, seen_hashes = {}, {}
    for path in files:
        original = os.path.basename(path)
        name = resource_name(original)
        if not name:
            sys.exit("resource file gives an empty name: " + original)
        if name in seen_names:
            sys.exit("two resources named %s: %s and %s" % (name, seen_names[name], original))
        h = name_hash(name)
        if h == 0 or h in seen_hashes:
            sys.exit("resource name hash clash: %s" % name)
        seen_names[name] = original
        seen_hashes[h] = name
        with open(path, "rb") as f:
            entries.append((name, original, h, f.read()))

    header = ["// Generated at build time from the files in resources/: do not edit.", "#pragma once", "",
              "namespace BinaryData", "{"]
    for name, _, _, data in entries:
        header.append("    extern const char* %s;" % name)
        header.append("    const int %sSize = %d;" % (name, len(data)))
        header.append("")
    header += [
        "    // Number of resources, and their names and source file names in table order.",
        "    extern const int namedResourceListSize;",
        "    extern const char* namedResourceList[];",
        "    extern const char* originalFilenames[];",
        "",
        "    // The resource whose name has the given name's hash, with its size; null and 0",
        "    // for a null or empty name or an unknown hash.",
        "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);",
        "",
        "    // The source file name of the resource with exactly this name, or null.",
        "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);",
        "}", ""]

    body = ["// Generated at build time from the files in resources/: do not edit.",
            '#include "BinaryData.h"', "", "#include <cstring>", "", "namespace BinaryData", "{"]
    for index, (name, original, _, data) in enumerate(entries):
        body.append("// %s" % original)
        body.append("alignas (16) static const char resource%d[] =" % index)
        body.append("\n".join(byte_rows(data)) + ";")
        body.append("const char* %s = resource%d;" % (name, index))
        body.append("")
    body.append("const int namedResourceListSize = %d;" % len(entries))
    body.append("")
    body.append("const char* namedResourceList[] = {")
    body += ["    %s," % c_string(name) for name, _, _, _ in entries]
    body.append("};")
    body.append("")
    body.append("const char* originalFilenames[] = {")
    body += ["    %s," % c_string(original) for _, original, _, _ in entries]
    body.append("};")
    body += ["",
             "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)",
             "{",
             "    unsigned int hash = 0;",
             "",
             "    if (resourceNameUTF8 != nullptr)",
             "        while (*resourceNameUTF8 != 0)",
             "            hash = 31u * hash + (unsigned int) (unsigned char) *resourceNameUTF8++;",
             "",
             "    switch (hash)",
             "    {"]
    for name, _, h, _ in entries:
        body.append("        case 0x%08xu: dataSizeInBytes = %sSize; return %s;" % (h, name, name))
    body += ["        default: break;",
             "    }",
             "",
             "    dataSizeInBytes = 0;",
             "    return nullptr;",
             "}",
             "",
             "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)",
             "{",
             "    if (resourceNameUTF8 == nullptr)",
             "        return nullptr;",
             "",
             "    for (int i = 0; i < namedResourceListSize; ++i)",
             "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)",
             "            return originalFilenames[i];",
             "",
             "    return nullptr;",
             "}",
             "} // namespace BinaryData", ""]

    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "BinaryData.h"), "\n".join(header))
    write_if_changed(os.path.join(out_dir, "BinaryData.cpp"), "\n".join(body))


def write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                os.utime(path)  # still newer than its inputs, so the build does not re-run us
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check_names():
    cases = [
        ("background.png", "background_png"),
        ("digits-red26.png", "digitsred26_png"),
        ("logo-192.png", "logo192_png"),
        ("rect_togglebutton.png", "rect_togglebutton_png"),
        ("'86 Sunset.bin", "_86_Sunset_bin"),
        ("2x.png", "_2x_png"),
        ("a b.c d.png", "a_b_c_d_png"),
        ("caf\u00e9 (1).png", "caf_1_png"),
        ("Flanger - Ned & co.bin", "Flanger__Ned__co_bin"),
    ]
    failures = [(f, want, resource_name(f)) for f, want in cases if resource_name(f) != want]
    for f, want, got in failures:
        print("%r: expected %s, got %s" % (f, want, got))
    if name_hash("") != 0 or name_hash("a") != 97 or name_hash("ab") != 97 * 31 + 98:
        failures.append(("hash", "", ""))
        print("hash rule broken")
    return 1 if failures else 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if args == ["--check-names"]:
        sys.exit(check_names())
    if len(args) < 2 or args[0] != "--out":
        sys.exit(__doc__)
    generate(args[1], args[2:])
