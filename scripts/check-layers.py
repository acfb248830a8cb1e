#!/usr/bin/env python3
"""Checks the include graph of the program's sources against its layers.

The layers and what each may see are read from cmake/SonnarySources.cmake (the
`sonnary_layer(<folder> ... SEES <folders>)` calls), so the build and this check cannot
drift apart. The compiler already refuses an include of a folder a layer cannot see; this
check adds what it cannot see:
  - a cycle between units (a unit is a header and its source, e.g. model/filehelper.h/.cpp),
    also inside one folder;
  - a cycle between folders;
  - an include that names a file that does not exist.

Usage: check-layers.py [SOURCE_ROOT]     exit 0 when clean, 1 with the faults listed
       check-layers.py --self-test       runs the check on small trees with known faults
"""

import os
import re
import sys
import tempfile

LAYER_CALL = re.compile(r"^\s*sonnary_layer\((\w+)([^)]*)\)", re.M | re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_layers(root):
    text = open(os.path.join(root, "cmake", "SonnarySources.cmake"), encoding="utf-8").read()
    layers = {}
    for folder, args in LAYER_CALL.findall(text):
        if folder == "folder":  # the function's own definition
            continue
        words = args.split()
        seen = []
        if "SEES" in words:
            for w in words[words.index("SEES") + 1:]:
                if w.isupper():  # the next keyword (EXCLUDE, QT)
                    break
                seen.append(w)
        layers[folder] = set(seen)
    return layers


def unit_of(path):
    return os.path.splitext(path)[0]


def collect(root, layers):
    """Returns (edges between units, faults found on the way)."""
    edges = {}
    faults = []
    for folder in sorted(layers):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            faults.append(f"layer folder {folder}/ is missing")
            continue
        for name in sorted(os.listdir(base)):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = f"{folder}/{name}"
            src = unit_of(rel)
            edges.setdefault(src, set())
            text = open(os.path.join(base, name), encoding="utf-8", errors="replace").read()
            for inc in INCLUDE.findall(text):
                if "/" not in inc:
                    # Generated files (moc output) and headers beside the source.
                    if not inc.endswith(".moc") and not os.path.exists(os.path.join(base, inc)):
                        faults.append(f"{rel}: includes \"{inc}\", which is not in {folder}/")
                    continue
                target_folder = inc.split("/", 1)[0]
                if target_folder not in layers:
                    faults.append(f"{rel}: includes \"{inc}\" from outside the layers")
                    continue
                if not os.path.exists(os.path.join(root, inc)):
                    faults.append(f"{rel}: includes \"{inc}\", which does not exist")
                    continue
                if target_folder != folder and target_folder not in layers[folder]:
                    faults.append(f"{rel}: includes \"{inc}\" but {folder}/ may only see "
                                  f"{', '.join(sorted(layers[folder])) or 'itself'}")
                dst = unit_of(inc)
                if dst != src:
                    edges[src].add(dst)
    return edges, faults


def cycles(edges):
    """Strongly connected components with more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def check(root):
    layers = read_layers(root)
    if not layers:
        return ["no sonnary_layer() calls found in cmake/SonnarySources.cmake"]
    edges, faults = collect(root, layers)
    for component in cycles(edges):
        faults.append("include cycle between units: " + " <-> ".join(component))
    folder_edges = {}
    for src, dsts in edges.items():
        for dst in dsts:
            a, b = src.split("/", 1)[0], dst.split("/", 1)[0]
            if a != b:
                folder_edges.setdefault(a, set()).add(b)
    for component in cycles(folder_edges):
        faults.append("include cycle between folders: " + " <-> ".join(component))
    return faults


def self_test():
    cmake = ("sonnary_layer(base QT Core)\n"
             "sonnary_layer(model QT Core SEES base)\n"
             "sonnary_layer(ui QT Core Widgets SEES base model\n  EXCLUDE main.cpp)\n")
    cases = [
        # (files, expected fault fragments; empty means clean)
        ({"base/a.h": "", "model/m.h": '#include "base/a.h"\n',
          "ui/v.cpp": '#include "model/m.h"\n#include "v.moc"\n'}, []),
        ({"base/a.h": '#include "model/m.h"\n', "model/m.h": ""}, ["base/a.h: includes \"model/m.h\""]),
        ({"base/a.h": "", "model/m.h": '#include "model/n.h"\n',
          "model/n.cpp": '#include "model/m.h"\n', "model/n.h": ""},
         ["include cycle between units: model/m <-> model/n"]),
        ({"base/a.h": "", "model/m.h": '#include "base/gone.h"\n'}, ["does not exist"]),
        ({"base/a.h": "", "model/m.h": "", "ui/v.h": '#include "ui/w.h"\n',
          "ui/w.cpp": '#include "ui/x.h"\n', "ui/x.h": '#include "ui/v.h"\n', "ui/w.h": ""},
         ["include cycle between units: ui/v <-> ui/w <-> ui/x"]),
    ]
    failed = 0
    for number, (files, expected) in enumerate(cases, 1):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "cmake"))
            with open(os.path.join(root, "cmake", "SonnarySources.cmake"), "w") as f:
                f.write(cmake)
            for folder in ("base", "model", "ui"):
                os.makedirs(os.path.join(root, folder), exist_ok=True)
            for path, text in files.items():
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            faults = check(root)
            ok = (not faults) if not expected else all(any(e in f for f in faults) for e in expected)
            if expected and len(faults) != len(expected):
                ok = False
            if not ok:
                failed += 1
                print(f"self-test case {number}: expected {expected or 'no fault'}, got {faults}")
    if failed:
        return 1
    print(f"self-test: {len(cases)} cases as expected")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("layers: no include runs upward, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
