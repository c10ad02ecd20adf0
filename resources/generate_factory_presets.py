#!/usr/bin/env python3
"""Turns the factory presets' text source into the binary value trees the module embeds.

Usage: generate_factory_presets.py --out DIR SOURCE.json   (writes DIR/<file> for every preset)
       generate_factory_presets.py --list SOURCE.json      (prints the file names, one a line)
       generate_factory_presets.py --check                 (checks the encoder and the refusals)

Each entry of "presets" becomes a "STATE" tree with one "PARAM" child per listed id, in the
listed order: a quoted value is stored as a string, a number as a double and null as an id
without "value"; ids not listed are absent. The bytes are JUCE's own value-tree
stream form (what ValueTree::writeToStream writes and ValueTree::readFromData reads), written
here without JUCE so the build needs nothing but Python, whatever the target:

  tree     = type name as text, property count, (name as text, value)*, child count, tree*
  text     = UTF-8 bytes and a terminating zero
  count    = "compressed int": one byte holding the number of bytes that follow (top bit set
             for a negative number), then the magnitude's bytes, least significant first
  value    = compressed int byte count, then a marker and the payload:
             none (no bytes at all), 4 + 8-byte little-endian double, 5 + text
"""
import json
import math
import os
import re
import struct
import sys
import tempfile

MARKER_DOUBLE = 4
MARKER_STRING = 5

# Seventeen significant digits name every double exactly; JUCE's own JSON reader
# keeps no more than eighteen, so a longer number could mean two different values.
MAX_DIGITS = 17


class PresetError(Exception):
    pass


class Pairs(list):
    """A JSON object as its (key, value) pairs in written order."""


def compressed_int(value):
    magnitude = abs(value)
    payload = bytearray()
    while magnitude > 0:
        payload.append(magnitude & 0xFF)
        magnitude >>= 8
    return bytes([len(payload) | (0x80 if value < 0 else 0)]) + bytes(payload)


def text(value):
    if "\0" in value:
        raise PresetError("text with a zero character: %r" % value)
    try:
        return value.encode("utf-8") + b"\0"
    except UnicodeEncodeError:
        raise PresetError("text that is not valid Unicode: %r" % value)


def var(value):
    """A property value as JUCE's var writes itself: None, float or str."""
    if value is None:
        return compressed_int(0)
    if isinstance(value, float):
        return compressed_int(9) + bytes([MARKER_DOUBLE]) + struct.pack("<d", value)
    encoded = text(value)
    return compressed_int(len(encoded) + 1) + bytes([MARKER_STRING]) + encoded


def tree(type_name, properties, children):
    out = bytearray(text(type_name))
    out += compressed_int(len(properties))
    for name, value in properties:
        out += text(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return bytes(out)


def encode_preset(params):
    children = []
    for param_id, value in params:
        properties = [("id", param_id)]
        if value is not None:
            properties.append(("value", value))
        children.append(tree("PARAM", properties, []))
    return tree("STATE", [], children)


def number(literal):
    mantissa = re.split("[eE]", literal.lstrip("-"))[0]
    integer, _, fraction = mantissa.partition(".")
    if len(integer.lstrip("0") + fraction) > MAX_DIGITS:
        raise PresetError("%s: more than %d digits" % (literal, MAX_DIGITS))
    value = float(literal)
    if not math.isfinite(value):
        raise PresetError("%s is not a finite number" % literal)
    return value


def refuse_constant(name):
    raise PresetError("%s is not a number a preset can hold" % name)


def unique_keys(pairs):
    keys = set()
    for key, _ in pairs:
        if key in keys:
            raise PresetError("%r listed twice" % key)
        keys.add(key)
    return Pairs(pairs)


def parse(source_text):
    """The presets as (file name, [(id, value)]) in written order."""
    try:
        root = json.loads(source_text, object_pairs_hook=unique_keys, parse_float=number,
                          parse_int=number, parse_constant=refuse_constant)
    except ValueError as error:
        raise PresetError(str(error))
    presets = dict(root).get("presets") if isinstance(root, Pairs) else None
    if not isinstance(presets, list) or not presets:
        raise PresetError('no "presets" list')

    result, files = [], set()
    for index, entry in enumerate(presets):
        fields = dict(entry) if isinstance(entry, Pairs) else {}
        where = "preset %d" % (index + 1)
        name, file_name, params = fields.get("name"), fields.get("file"), fields.get("params")
        if not isinstance(name, str) or not name:
            raise PresetError(where + ": needs a name")
        if not isinstance(file_name, str) or not re.fullmatch(r"[A-Za-z0-9_][A-Za-z0-9_.-]*\.bin", file_name):
            raise PresetError(where + ": needs a plain file name ending in .bin, got %r" % (file_name,))
        if file_name in files:
            raise PresetError(where + ": file name %s used twice" % file_name)
        if not isinstance(params, Pairs):
            raise PresetError(where + ": needs params")
        for param_id, value in params:
            if not param_id:
                raise PresetError(where + ": a param without an id")
            # bool first: Python counts true and false as numbers.
            if isinstance(value, bool) or not (value is None or isinstance(value, (str, float))):
                raise PresetError("%s: %s is neither text, number nor null" % (where, param_id))
            try:
                text(param_id)
                if isinstance(value, str):
                    text(value)
            except PresetError as error:
                raise PresetError("%s: %s: %s" % (where, param_id, error))
        files.add(file_name)
        result.append((file_name, params))
    return result


def load(source_path):
    with open(source_path, "r", encoding="utf-8") as f:
        return parse(f.read())


def write_all(out_dir, presets):
    os.makedirs(out_dir, exist_ok=True)
    for file_name, params in presets:
        data = encode_preset(params)
        path = os.path.join(out_dir, file_name)
        # Written whole then renamed, so an interrupted build never leaves half a preset.
        handle, temporary = tempfile.mkstemp(dir=out_dir, prefix=".tmp-")
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        os.replace(temporary, path)


def check():
    failures = []

    # Counts as JUCE writes them, sign and byte order included.
    for value, want in [(0, b"\x00"), (1, b"\x01\x01"), (255, b"\x01\xff"), (256, b"\x02\x00\x01"),
                        (70000, b"\x03\x70\x11\x01"), (-3, b"\x81\x03")]:
        if compressed_int(value) != want:
            failures.append("compressed int %d gives %r" % (value, compressed_int(value)))

    # A two-parameter preset with every kind of value, spelled out byte by byte.
    source = '{"presets": [{"id": 1, "name": "n", "file": "a.bin", ' \
             '"params": {"pitch1": -0.5, "hicut2": "\\u00e9", "mono": null, "link": 1}}]}'
    want = (b"STATE\0" b"\x00" b"\x01\x04"
            b"PARAM\0" b"\x01\x02" b"id\0" b"\x01\x08\x05pitch1\0"
            b"value\0" b"\x01\x09\x04" + struct.pack("<d", -0.5) + b"\x00"
            b"PARAM\0" b"\x01\x02" b"id\0" b"\x01\x08\x05hicut2\0"
            b"value\0" b"\x01\x04\x05\xc3\xa9\0" b"\x00"
            b"PARAM\0" b"\x01\x01" b"id\0" b"\x01\x06\x05mono\0" b"\x00"
            b"PARAM\0" b"\x01\x02" b"id\0" b"\x01\x06\x05link\0"
            b"value\0" b"\x01\x09\x04" + struct.pack("<d", 1.0) + b"\x00")
    got = encode_preset(parse(source)[0][1])
    if got != want:
        failures.append("sample preset encodes as %r" % got)

    def preset(params, file_name='"a.bin"'):
        return '{"presets": [{"id": 1, "name": "n", "file": %s, "params": {%s}}]}' % (file_name, params)

    refused = [
        ("a true/false value", preset('"mono": true')),
        ("a list value", preset('"mono": [1]')),
        ("params as a list", '{"presets": [{"name": "a", "file": "a.bin", "params": [["mono", 1]]}]}'),
        ("a NaN", preset('"pitch1": NaN')),
        ("an infinity", preset('"pitch1": -Infinity')),
        ("an overflowing number", preset('"pitch1": 1e400')),
        ("eighteen digits", preset('"pitch1": 0.123456789012345678')),
        ("an id listed twice", preset('"mono": 0.0, "mono": "1.0"')),
        ("a zero character", preset('"mono": "1\\u0000"')),
        ("a lone surrogate", preset('"mono": "\\ud800"')),
        ("a path as file name", preset('"mono": 0.0', '"../a.bin"')),
        ("a missing file name", preset('"mono": 0.0', "null")),
        ("two presets in one file", '{"presets": [{"name": "a", "file": "a.bin", "params": {}},'
                                    ' {"name": "b", "file": "a.bin", "params": {}}]}'),
        ("no presets", '{"presets": []}'),
        ("broken JSON", preset('"mono": 0.0,')),
    ]
    for what, bad in refused:
        try:
            parse(bad)
            failures.append("accepted " + what)
        except PresetError:
            pass

    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(args):
    if args == ["--check"]:
        return check()
    try:
        if len(args) == 2 and args[0] == "--list":
            for file_name, _ in load(args[1]):
                print(file_name)
            return 0
        if len(args) == 3 and args[0] == "--out":
            write_all(args[1], load(args[2]))
            return 0
    except (PresetError, OSError) as error:
        print("%s: %s" % (args[-1], error), file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
