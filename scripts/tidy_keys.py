#!/usr/bin/env python3
"""Prints a key for each source file given: a hash of everything clang-tidy's
result on it depends on, or "-" when that cannot be known.

    scripts/tidy_keys.py BUILD_DIR CONTEXT FILE...

The key covers the file's compile command, the content of every file its
last compile read (the source and each header, as ninja recorded them in
BUILD_DIR), and CONTEXT (the checks and the clang-tidy version). A file the
build has not compiled since it last changed has no valid record and gets "-".
The clone's own folder is left out, so that clones in other folders share
their keys. Prints one "KEY FILE" line per file, in the order given.
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def object_of(entry):
    words = shlex.split(entry["command"])
    return words[words.index("-o") + 1] if "-o" in words else None


def recorded_dependencies(build_dir):
    """Object file -> the files its last compile read, for valid records."""
    listing = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                             capture_output=True, text=True).stdout
    records, current = {}, None
    for line in listing.splitlines():
        header = re.match(r"^(\S.*): #deps \d+, deps mtime \d+ \((\w+)\)$", line)
        if header:
            current = header.group(1) if header.group(2) == "VALID" else None
            if current:
                records[current] = []
        elif current and line.strip():
            records[current].append(line.strip())
    return records


class ContentHashes:
    def __init__(self):
        self.known = {}

    def of(self, path):
        if path not in self.known:
            with open(path, "rb") as file:
                self.known[path] = hashlib.sha256(file.read()).hexdigest()
        return self.known[path]


def main():
    build_dir, context, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    root = os.getcwd()
    build_dir = os.path.abspath(build_dir)
    entries = {e["file"]: e for e in json.load(open(os.path.join(build_dir, "compile_commands.json")))}
    records = recorded_dependencies(build_dir)
    hashes = ContentHashes()

    def without_root(text):
        return text.replace(root, "@")

    for file in files:
        entry = entries.get(os.path.join(root, file))
        dependencies = records.get(object_of(entry)) if entry else None
        key = "-"
        if dependencies is not None:
            digest = hashlib.sha256()
            digest.update(f"{file}\n{context}\n{without_root(entry['command'])}\n".encode())
            try:
                for dependency in sorted(os.path.realpath(os.path.join(build_dir, d)) for d in dependencies):
                    digest.update(f"{without_root(dependency)} {hashes.of(dependency)}\n".encode())
                key = digest.hexdigest()
            except OSError:
                pass  # a header gone since the build: check the file
        print(key, file)


if __name__ == "__main__":
    main()
