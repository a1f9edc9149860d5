#!/usr/bin/env python3
"""Checks every quoted include of a project header against the targets' links.

A file may include a header of its own target or of a target that its target links, directly or through
others. A header belongs to the targets that list it among their files, else to the targets of its folder
(a header-only library's headers are its own). Files of unchecked targets are skipped. Known violations,
one "file: header" a line, are allowed while they occur; one that no longer occurs is an error, so the list
only shrinks.
"""

import argparse
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
HEADER_SUFFIXES = (".h", ".hpp")


class Project:
    def __init__(self, root, targets):
        self.root = root
        self.links = {t["name"]: t["links"] for t in targets}
        self.checked = {t["name"] for t in targets if t["checked"]}
        self.folder_targets = {}
        self.file_targets = {}
        for target in targets:
            self.folder_targets.setdefault(target["folder"], []).append(target["name"])
            for path in target["files"]:
                self.file_targets.setdefault(path, []).append(target["name"])

    def owners(self, path):
        """The targets a file belongs to: those that list it, else those of its folder."""
        return self.file_targets.get(path) or self.folder_targets.get(os.path.dirname(path), [])

    def reach(self, target):
        seen = set()
        pending = [target]
        while pending:
            current = pending.pop()
            if current not in seen:
                seen.add(current)
                pending.extend(self.links.get(current, []))
        return seen

    def files(self):
        """Every listed file, and every header in a target's folder."""
        files = set(self.file_targets)
        for folder in self.folder_targets:
            directory = os.path.join(self.root, folder)
            for name in os.listdir(directory):
                if name.endswith(HEADER_SUFFIXES) and os.path.isfile(os.path.join(directory, name)):
                    files.add(os.path.normpath(os.path.join(folder, name)))
        return sorted(files)

    def resolve(self, path, include):
        """The project file a quoted include names, relative to the project root, or None."""
        for base in (os.path.dirname(path), ""):
            candidate = os.path.normpath(os.path.join(base, include))
            if not candidate.startswith("..") and os.path.isfile(os.path.join(self.root, candidate)):
                return candidate
        return None

    def file_violations(self, path):
        owners = self.owners(path)
        allowed = set()
        for owner in owners:
            allowed |= self.reach(owner)
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as source:
            includes = INCLUDE.findall(source.read())
        for include in includes:
            header = self.resolve(path, include)
            if header is None:
                continue
            header_owners = self.owners(header)
            if not header_owners:
                yield header, f"{path} includes {header}, which belongs to no library"
            elif not allowed & set(header_owners):
                yield header, (f"{path} includes {header} of {' or '.join(header_owners)}, which "
                               f"{' or '.join(owners)} does not link")

    def violations(self):
        """Messages keyed by "file: header"."""
        found = {}
        for path in self.files():
            if self.checked & set(self.owners(path)):
                for header, message in self.file_violations(path):
                    found[f"{path}: {header}"] = message
        return found


def read_known(path):
    if path is None:
        return set()
    with open(path, encoding="utf-8") as known:
        return {line.strip() for line in known if line.strip() and not line.startswith("#")}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the project's source folder")
    parser.add_argument("--manifest", required=True, help="the targets' record the build writes")
    parser.add_argument("--known", help="violations that may remain for now, one \"file: header\" a line")
    args = parser.parse_args()

    with open(args.manifest, encoding="utf-8") as manifest:
        project = Project(args.root, json.load(manifest)["targets"])
    found = project.violations()
    known = read_known(args.known)

    failed = False
    for key, message in sorted(found.items()):
        if key not in known:
            print(message)
            failed = True
    for key in sorted(known - set(found)):
        print(f"{key}: listed as a known violation but no longer occurs; remove it from {args.known}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
