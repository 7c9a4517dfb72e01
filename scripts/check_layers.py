#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The house is drawn here, once: each layer may include only layers of a lower rank (and its
own). Layers of the same rank are neighbours that must not include each other. Qt and GL
headers are allowed only in the layers listed for them.
"""
import pathlib
import re
import sys

# (layer, rank): the include prefix names the layer of a project header.
LAYERS = {
    "support": 0,
    "platform": 1,
    "gl": 2,
    "levelfiles": 3,
    "scene": 4,
    "render": 5,
    "export": 5,
    "fixtures": 5,  # the test-file builders, also used by the sample level generator
    "shell": 6,
    "tools": 7,
    "tests": 8,
    "bench": 8,
}
# Include prefixes that name a folder inside a layer.
ALIASES = {"sample": "tools"}  # tools/sample, included as "sample/..."
# Layers whose files may include Qt or GL (EGL, GLU) headers.
QT_LAYERS = {"shell", "tests", "bench"}
GL_LAYERS = {"gl", "render", "shell", "tools", "tests", "bench"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of_file(path: pathlib.PurePosixPath) -> str | None:
    parts = path.parts
    if parts[0] == "tests":
        return "fixtures" if len(parts) > 1 and parts[1] == "fixtures" else "tests"
    if parts[0] == "platform" and len(parts) > 1 and parts[1] == "qt":
        return "platform/qt"
    return parts[0] if parts[0] in LAYERS else None


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".cpp", ".h") or not file.is_file():
            continue
        rel = pathlib.PurePosixPath(file.relative_to(root).as_posix())
        if rel.parts[0].startswith("build") or rel.parts[0].startswith("."):
            continue
        own = layer_of_file(rel)
        if own is None:
            continue
        base = "platform" if own == "platform/qt" else own
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{rel}:{number}"
            if kind == "<":
                if header.startswith("Q") and own not in QT_LAYERS and own != "platform/qt":
                    problems.append(f"{where}: Qt header <{header}> outside the window")
                if header.split("/")[0] in ("GL", "EGL") and own not in GL_LAYERS:
                    problems.append(f"{where}: GL header <{header}> in {own}/")
                continue
            target = header.split("/")[0] if "/" in header else None
            target = ALIASES.get(target, target)
            if target is None or target not in LAYERS or target == base:
                continue
            if LAYERS[target] >= LAYERS[base]:
                problems.append(f'{where}: {base}/ includes "{header}" of a layer not below it')
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layer order", file=sys.stderr)
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
