#!/usr/bin/env python3
"""Checks the project's include lines against its layers.

Usage: check_layering.py [--expect FILE] ROOT

Reads every source file under ROOT's src/, dictate/, tools/ and bench/ and
reports each `#include "…"` that breaks a rule, one line each
("file:line: include: rule"); exits 1 when there is any. With --expect, the
lines found must be exactly those of FILE (paths relative to ROOT), which is
how the checker's own fixture shows that each rule is caught.

The rules:
- A file includes only its own layer and the layers below it, in the order of
  LAYERS (the README's). dictate/ is a program apart and includes no layer
  (its tests may use base); tools/ include base only; bench/ anything.
- Only a layer's own files include its `detail/` headers (and benchmarks,
  which run a layer's own statements as its floor).
- Test support (`testing/` folders and TestApp) is included by tests only:
  files named *_test.*, files under a testing/ or testdata/ folder, bench/.
- Some layers see fewer layers than the order allows (LAYER_MAY_INCLUDE): the
  drawing board includes base, store, input and the core of ui only; the
  pinned notes add the core of os and platform.
- Inside a layer, the parts stay apart: the fake desktop (os/fake) serves only
  tests, the X11 backend (os/x11) and the status item on D-Bus (os/dbus) include
  only the os core and themselves, and
  in ui the core includes neither painting (ui/paint) nor a backend
  (ui/headless, ui/sdl); the backends do not include each other, and only
  the SDL one paints.
"""

import argparse
import pathlib
import re
import sys

LAYERS = ["base", "store", "os", "ui", "platform", "markdown", "input", "drawer", "pin",
          "import", "app", "main"]

# The parts of a layer, by path prefix inside it (longest first), and which
# parts each part may include. A path matching no prefix is the layer's core.
PARTS = {
    "os": [("fake/", "fake"), ("testing/", "testing"), ("x11/", "x11"), ("dbus/", "dbus")],
    "ui": [("headless/test_app.", "testing"), ("testing/", "testing"), ("paint/", "paint"),
           ("headless/", "headless"), ("sdl/", "sdl"), ("assets/", "assets")],
    "drawer": [("testing/", "testing")],
    "pin": [("testing/", "testing")],
    "app": [("testing/", "testing")],
    "import": [("testing/", "testing")],
}
PART_MAY_INCLUDE = {
    "core": {"core"},
    "fake": {"core", "fake"},
    "x11": {"core", "x11"},
    "dbus": {"core", "dbus"},
    "paint": {"core", "paint"},
    "headless": {"core", "headless"},
    "sdl": {"core", "paint", "sdl"},
    "assets": {"core", "assets"},
    "testing": None,  # anything of its layer
}

# Layers whose program files see fewer layers than the order allows: the
# layers each may include besides its own, with the parts of each (None: any).
# The drawing board paints through the UI core and its own Cairo code, and
# reaches the note store and the toast only through what its owner hands it.
LAYER_MAY_INCLUDE = {
    "drawer": {"base": None, "store": None, "ui": {"core"}, "input": None},
    "pin": {"base": None, "store": None, "os": {"core"}, "ui": {"core"}, "platform": None,
            "input": None},
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def part_of(layer, rest):
    for prefix, part in PARTS.get(layer, []):
        if rest.startswith(prefix):
            return part
    return "core"


# Parts that only tests link; their own files count as test code.
TEST_PARTS = {"testing", "fake"}


def is_test_file(relative, part):
    return (
        re.search(r"_test\.[a-z]+$", relative.name) is not None
        or "testing" in relative.parts
        or "testdata" in relative.parts
        or relative.parts[0] == "bench"
        or part in TEST_PARTS
    )


def is_test_support(included):
    layer, _, rest = included.partition("/")
    return "testing" in pathlib.PurePosixPath(included).parts or part_of(layer, rest) == "testing"


def where(relative):
    """(layer index or None, layer name, part) of a file relative to ROOT."""
    top = relative.parts[0]
    if top == "src" and len(relative.parts) > 2:
        layer = relative.parts[1]
        if layer in LAYERS:
            rest = "/".join(relative.parts[2:])
            return LAYERS.index(layer), layer, part_of(layer, rest)
    return None, top, "core"


def allowed_top(top, test):
    """Highest layer index a file outside src/ may include, or None for any."""
    if top == "bench":
        return None
    if top == "dictate":
        return 0 if test else -1
    if top == "tools":
        return 0
    return -1


def check_line(relative, included):
    """The rule `included` breaks in `relative`, or None."""
    first, _, rest = included.partition("/")
    if first not in LAYERS:
        return None  # the folder's own neighbour ("links.h") or a program apart
    target = LAYERS.index(first)
    index, layer, part = where(relative)
    test = is_test_file(relative, part)

    if index is None:
        limit = allowed_top(layer, test)
        if limit is not None and target > limit:
            return f"{layer}/ may not include {first}/"
    elif target > index:
        return f"{layer} includes {first}, a layer above its own"
    # Benchmarks hold a layer to its floor, which may take the layer's own SQL.
    if "detail" in pathlib.PurePosixPath(rest).parts and first != layer and layer != "bench":
        return f"{first}/detail/ is internal to {first}"
    if not test and is_test_support(included):
        return "test support is for tests only"
    if not test and layer in LAYER_MAY_INCLUDE and first != layer:
        may = LAYER_MAY_INCLUDE[layer]
        if first not in may:
            return f"{layer} may not include {first}"
        if may[first] is not None and part_of(first, rest) not in may[first]:
            return f"{layer} may not include {first}/{part_of(first, rest)}"
    if not test:
        target_part = part_of(first, rest)
        if target_part == "fake":
            return "the fake desktop is for tests only"
        if first == layer:
            may = PART_MAY_INCLUDE[part]
            if may is not None and target_part not in may:
                return f"{layer}/{part} may not include {layer}/{target_part}"
    return None


def violations(root):
    found = []
    for top in ("src", "dictate", "tools", "bench"):
        base = root / top
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                rule = check_line(relative, match.group(1))
                if rule:
                    found.append(f"{relative.as_posix()}:{number}: {match.group(1)}: {rule}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", type=pathlib.Path)
    parser.add_argument("--expect", type=pathlib.Path)
    args = parser.parse_args()
    found = violations(args.root)
    if args.expect is None:
        for line in found:
            print(line)
        return 1 if found else 0
    wanted = [l for l in args.expect.read_text().splitlines() if l and not l.startswith("#")]
    missed = [l for l in wanted if l not in found]
    extra = [l for l in found if l not in wanted]
    for line in missed:
        print("not caught: " + line)
    for line in extra:
        print("unexpected: " + line)
    return 1 if missed or extra else 0


if __name__ == "__main__":
    sys.exit(main())
