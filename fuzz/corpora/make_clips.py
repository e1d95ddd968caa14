#!/usr/bin/env python3
"""Writes the clip seeds: a few small clips made by braw_make_clip, then damaged copies of one of them, each
breaking one claim of the container (see platform/braw/clip/ClipFile.h). Run with the path of a built
braw_make_clip: make_clips.py build/plugins/braw_make_clip"""
import pathlib
import struct
import subprocess
import sys

OUT = pathlib.Path(__file__).parent / "ClipFile"
TOOL = sys.argv[1]

CLIPS = {
    "plain.braw": ["--width", "16", "--height", "16", "--frames", "2"],
    "no_audio.braw": ["--width", "32", "--height", "16", "--frames", "1", "--fps", "25"],
    "audio.braw": ["--width", "16", "--height", "16", "--frames", "2", "--fps", "25", "--audio", "16,2,400"],
    "metadata.braw": ["--width", "16", "--height", "16", "--frames", "1", "--timecode", "01:00:00:00",
                      "--drop-frame", "--fps", "29.97", "--metadata", "reel_name=string:A001",
                      "--metadata", "lens=float[]:0.5,2", "--frame-metadata", "0:take=u16:3",
                      "--fail", "Decode@0"],
}

OUT.mkdir(exist_ok=True)
for name, options in CLIPS.items():
    subprocess.run([TOOL, "--output", str(OUT / name), *options], check=True)

clip = (OUT / "audio.braw").read_bytes()
descriptor_size = struct.unpack_from("<I", clip, 12)[0]
frame_count_at = 20 + descriptor_size
table_at = frame_count_at + 4
frame_count = struct.unpack_from("<I", clip, frame_count_at)[0]
audio_at = table_at + 16 * frame_count
first_frame_offset = struct.unpack_from("<Q", clip, table_at)[0]


def patched(at, fmt, value):
    data = bytearray(clip)
    struct.pack_into(fmt, data, at, value)
    return bytes(data)


DAMAGED = {
    "bad_magic.braw": b"CORVBRAX" + clip[8:],
    "bad_version.braw": patched(8, "<I", 3),
    "old_version.braw": patched(8, "<I", 1),
    "descriptor_checksum.braw": patched(16, "<I", struct.unpack_from("<I", clip, 16)[0] ^ 1),
    "descriptor_bit_flip.braw": patched(20 + descriptor_size // 2, "<B", clip[20 + descriptor_size // 2] ^ 0x04),
    "huge_descriptor.braw": patched(12, "<I", 0xFFFFFFFF),
    "descriptor_past_end.braw": patched(12, "<I", len(clip)),
    "frame_count_mismatch.braw": patched(frame_count_at, "<I", frame_count + 1),
    "frame_past_end.braw": patched(table_at, "<Q", len(clip) - 1),
    "frame_offset_wraps.braw": patched(table_at, "<Q", 0xFFFFFFFFFFFFFFF0),
    "frame_checksum.braw": patched(first_frame_offset + 2, "<B", clip[first_frame_offset + 2] ^ 0x40),
    "audio_size_mismatch.braw": patched(audio_at + 8, "<Q", 4),
    "audio_checksum.braw": patched(audio_at + 16, "<I", 0),
    "truncated_header.braw": clip[:12],
    "truncated_table.braw": clip[:table_at + 8],
    "truncated_audio.braw": clip[:-3],
    "empty.braw": b"",
}
for name, data in DAMAGED.items():
    (OUT / name).write_bytes(data)
