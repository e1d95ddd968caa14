#!/usr/bin/env python3
"""Writes one seed per stored flat-record version. The fuzz target takes the version from the first byte, so
each seed is that byte followed by a record of the version's size with a few plausible values."""
import pathlib
import struct

SIZES = [180, 192, 260, 272, 468, 480, 480]
OUT = pathlib.Path(__file__).parent / "FlatEffectDataLoading"

for version, size in enumerate(SIZES):
    record = bytearray(size)
    struct.pack_into("<BBHI", record, 0, 1, 0, version, 2)
    struct.pack_into("<H", record, 8, 5)
    record[10:17] = b"Rec.709"
    (OUT / f"version{version}.bin").write_bytes(bytes([version]) + bytes(record))


def slot(colour_science, gamut, iso, lut, white_balance, gamma):
    values = bytearray(200)
    struct.pack_into("<H", values, 0, colour_science)
    values[2 : 2 + len(gamut)] = gamut
    struct.pack_into("<BxIfB", values, 66, 1, iso, 0.5, 1)
    values[77 : 77 + len(lut)] = lut
    struct.pack_into("<iIh", values, 92, white_balance, 5600, 3)
    values[102 : 102 + len(gamma)] = gamma
    struct.pack_into("<7fB", values, 168, 1.2, 0.6, 0.4, 1.1, 0.9, 1.0, 0.05, 1)
    return values


# Version-6 records that a model takes in whole, so that the fuzzer starts from the writers' side too: the
# first byte's next bit (byte 9 + version) asks for a model made from the clip.
for name, first in (("version6_settings.bin", 6), ("version6_settings_with_clip.bin", 15)):
    record = bytearray(480)
    struct.pack_into("<BBHI", record, 0, 1, 0, 6, 3)
    record[8:208] = slot(5, b"Rec.709", 800, b"Embedded", 0, b"Blackmagic Design Video")
    record[208:408] = slot(4, b"Blackmagic Design", 1000, b"Disabled", 2, b"Blackmagic Design Custom")
    record[408:425] = b"URSA Mini Pro 12K"
    struct.pack_into("<fB", record, 472, 2.0, 1)
    (OUT / name).write_bytes(bytes([first]) + bytes(record))
