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
