#!/usr/bin/env python3
"""Writes the seed project files of the project file target into prprojXMLConverter/: gzip projects of one
and of several members, a zlib-wrapped one, and damaged ones (bytes after the last member, a truncated
member)."""
import gzip
import os
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "prprojXMLConverter")

XML = (b'<?xml version="1.0" encoding="UTF-8" ?>\r\n<PremiereData Version="3">\r\n'
       b'\t<Media ObjectUID="m" ClassID="7a5c103e-f3ac-4391-b6b4-7cc3d2f9a7ff" Version="30">\r\n'
       b'\t\t<FilePath>D:\\Footage\\A001.braw</FilePath>\r\n'
       b'\t\t<ImporterPrefs Encoding="base64" Checksum="1">AAAAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n'
       b'AAAAAAAAAAAAAAAAAAAA==</ImporterPrefs>\r\n\t</Media>\r\n</PremiereData>\r\n')


def member(data):
    # mtime 0, as zlib writes a project without header fields.
    return gzip.compress(data, compresslevel=6, mtime=0)


SEEDS = {
    "one_member.prproj": member(XML),
    "three_members.prproj": member(XML[:50]) + member(b"") + member(XML[50:]),
    "zlib_wrapped.prproj": zlib.compress(XML),
    "bytes_after_last_member.prproj": member(XML) + b"PremiereData",
    "truncated_second_member.prproj": member(XML) + member(XML)[:20],
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
