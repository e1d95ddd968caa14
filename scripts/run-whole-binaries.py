#!/usr/bin/env python3
"""Runs every GoogleTest binary of a CTest tree once with all its cases in one process.

CTest runs each case in a process of its own; a case that leans on state another case left behind (a cached
folder, a global left set) passes there and fails here. The binaries and their environment and working
folder come from CTest itself, so a test binary added later is run without a change here.
Usage: run-whole-binaries.py <build-tree>
"""
import concurrent.futures
import json
import os
import subprocess
import sys


def binaries(tree):
    listing = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) < 2 or not any(arg.startswith("--gtest_filter=") for arg in command):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = [entry for entry in properties.get("ENVIRONMENT", []) if "=" in entry]
        found.setdefault(command[0], (environment, properties.get("WORKING_DIRECTORY", tree)))
    return found


def run(binary, environment, folder):
    env = dict(os.environ)
    env.update(entry.split("=", 1) for entry in environment)
    try:
        result = subprocess.run([binary, "--gtest_brief=1"], cwd=folder, env=env, capture_output=True,
                                text=True, timeout=1200)
        return binary, result.returncode, result.stdout[-6000:] + result.stderr[-6000:]
    except subprocess.TimeoutExpired:
        return binary, -1, "timed out"


def main():
    tree = sys.argv[1]
    found = binaries(tree)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for binary, code, output in pool.map(lambda item: run(item[0], *item[1]), found.items()):
            if code != 0:
                failed.append(binary)
                print(f"--- {binary} failed when run whole (exit {code}):\n{output}")
    print(f"Whole test binaries: {len(found) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
