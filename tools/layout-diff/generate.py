#!/usr/bin/env python3
"""Lays out flex trees in headless Chromium and writes the boxes as fixture data.

Run by hand (not by CI) after changing the flex engine or this generator:

    tools/layout-diff/generate.py [--seed 1] [--count 520] [--out src/ui/testdata/flex_trees.txt]

It needs Debian's `chromium`. The trees stay inside the subset the layout
engine claims: fixed-size or empty leaves, border-box sizing, no text. Each
tree is written with the browser's border box of every node; the layout test
lays out the same trees with our engine and compares. Trees named in
deviations.txt (beside this script) are marked with the reason, for the
places where the engine differs from CSS on purpose.

Fixture lines:
    tree NAME AVAILABLE_WIDTH AVAILABLE_HEIGHT
    deviation REASON...
    node INDEX PARENT KEY=VALUE... @ X Y WIDTH HEIGHT   (PARENT is - for the root)
    end
"""

import argparse
import html
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

# One small tree for each difference the engine once had from CSS. The
# first node is the root; a node's parent is the index of an earlier node.
SMALL_TREES = {
    "automatic-minimum-when-growing": (300, 1000, [
        (None, "w=300 h=50"),
        (0, "grow=1 basis=0"),
        (1, "w=200 h=50 shrink=0"),
        (0, "grow=1 basis=0"),
    ]),
    "automatic-minimum-of-a-zero-basis": (400, 1000, [
        (None, "w=400 h=50"),
        (0, "basis=0"),
        (1, "w=120 h=50"),
    ]),
    "zero-minimum-keeps-zero": (400, 1000, [
        (None, "w=400 h=50"),
        (0, "basis=0 minw=0"),
        (1, "w=120 h=50"),
        (0, "basis=0 ov=hidden"),
        (3, "w=120 h=50"),
    ]),
    "grow-factors-below-one": (400, 1000, [
        (None, "w=400 h=50"),
        (0, "grow=0.5 w=100"),
    ]),
    "shrink-factors-below-one": (300, 1000, [
        (None, "w=300 h=50"),
        (0, "shrink=0.5 w=400"),
    ]),
    "padding-floors-the-box": (400, 1000, [
        (None, "w=400 h=50 ai=start"),
        (0, "w=0 p=0,8,0,8"),
        (0, "w=10 maxw=4 p=0,6,0,6 bw=0,2,0,2"),
        (0, "w=100 h=0 p=5,0,5,0 shrink=1"),
    ]),
    "padding-floors-a-shrinking-item": (100, 1000, [
        (None, "w=100 h=20"),
        (0, "w=100 p=0,30,0,30 ov=hidden"),
        (0, "w=100 p=0,30,0,30 ov=hidden"),
    ]),
    "row-content-from-contributions": (400, 1000, [
        (None, "dir=column ai=start w=400"),
        (0, ""),
        (1, "grow=1 basis=0 w=120 h=10"),
        (1, "w=50 h=10"),
    ]),
    "wrapped-lines-share-cross-space": (200, 1000, [
        (None, "w=200 h=100 wrap=1"),
        (0, "w=150 h=20"),
        (0, "w=150 h=20"),
    ]),
    "single-wrapped-line-sized-by-content": (200, 1000, [
        (None, "w=200 h=100 wrap=1 ai=start"),
        (0, "ai=stretch wrap=1"),
        (1, "w=50 h=20"),
        (0, "w=200 h=100 wrap=1"),
        (3, "w=50 h=20"),
    ]),
    "wrapping-row-inside-a-row": (200, 1000, [
        (None, "w=200 ai=start"),
        (0, "wrap=1"),
        (1, "w=80 h=20"),
        (1, "w=80 h=20"),
        (1, "w=80 h=20"),
        (0, "w=100 h=20 shrink=0"),
    ]),
    "shrink-weighs-the-inner-base": (200, 1000, [
        (None, "w=200 h=20"),
        (0, "w=150 p=0,25,0,25"),
        (0, "w=150"),
    ]),
    "auto-basis-before-limits": (300, 1000, [
        (None, "w=300 h=20"),
        (0, "grow=1 minw=100"),
        (0, "grow=1"),
    ]),
    "percentage-basis-in-indefinite-main": (400, 1000, [
        (None, "dir=column ai=start"),
        (0, "dir=column"),
        (1, "basis=50% h=30 w=20"),
        (1, "h=10 w=20"),
    ]),
    "percentage-height-in-content-sized-parent": (400, 1000, [
        (None, "dir=column ai=start"),
        (0, ""),
        (1, "h=50% w=20"),
        (2, "w=10 h=40"),
        (1, "w=30 h=30"),
    ]),
    "absolute-child-margins": (300, 1000, [
        (None, "w=300 h=100"),
        (0, "pos=abs inset=0,a,a,10 m=0,20,0,20 wrap=1"),
        (1, "w=100 h=10"),
        (1, "w=100 h=10"),
        (1, "w=100 h=10"),
    ]),
    "absolute-box-in-a-negative-inset-space": (100, 1000, [
        (None, "w=100 h=10"),
        (0, "pos=abs inset=-7,a,19,0 m=-3,-3,-3,-3 w=20"),
    ]),
    "wrapping-row-as-wide-as-its-widest-item": (300, 1000, [
        (None, "w=300 h=200"),
        (0, "pos=abs inset=10,a,a,0 wrap=1 maxw=74"),
        (1, "w=78 h=38 shrink=0 basis=0"),
    ]),
    "percentage-basis-in-a-content-sized-row": (400, 1000, [
        (None, "dir=column ai=start w=400"),
        (0, ""),
        (1, "w=100 h=10 basis=50%"),
        (1, "w=100 h=10 basis=0"),
    ]),
    "flexed-height-is-no-percentage-base": (300, 1000, [
        (None, "ai=start w=300"),
        (0, "dir=column"),
        (1, "wrap=1 h=77 basis=10% maxh=53 grow=1"),
        (2, "w=100 h=27"),
        (2, "w=210 h=100% maxh=100"),
    ]),
    "column-item-measured-at-its-fitted-width": (400, 1000, [
        (None, "dir=column ai=center w=400"),
        (0, "wrap=1 gap=11,7"),
        (1, "maxw=25%"),
        (2, "w=144 h=10"),
        (2, "w=237 h=10"),
        (1, "w=15 h=17"),
    ]),
    "wrapping-column-fits-the-offered-width": (300, 1000, [
        (None, "w=300 h=200"),
        (0, "pos=abs inset=0,a,a,0 dir=column wrap=1 h=10"),
        (1, "w=150 h=10"),
        (1, "w=150 h=10"),
        (1, "w=100 h=10"),
    ]),
}


def pick(rng, weighted):
    total = sum(w for w, _ in weighted)
    x = rng.uniform(0, total)
    for w, v in weighted:
        x -= w
        if x <= 0:
            return v
    return weighted[-1][1]


def random_length(rng, lo, hi, percent=0.15):
    if rng.random() < percent:
        return "%d%%" % rng.choice([10, 25, 50, 75, 100])
    return str(rng.randint(lo, hi))


def edges(rng, lo, hi):
    if rng.random() < 0.5:
        v = rng.randint(lo, hi)
        return "%d,%d,%d,%d" % (v, v, v, v)
    return ",".join(str(rng.randint(lo, hi)) for _ in range(4))


def random_style(rng, is_root, is_leaf):
    s = []
    if not is_leaf:
        s.append("dir=" + pick(rng, [(3, "row"), (2, "column")]))
        if rng.random() < 0.2:
            s.append("wrap=1")
        if rng.random() < 0.45:
            s.append("ai=" + rng.choice(["start", "end", "center", "stretch"]))
        if rng.random() < 0.4:
            s.append("jc=" + rng.choice(["start", "end", "center", "between", "around"]))
        if rng.random() < 0.3:
            s.append("gap=%d,%d" % (rng.randint(0, 12), rng.randint(0, 12)))
    if rng.random() < 0.25:
        s.append("p=" + edges(rng, 0, 12))
    if rng.random() < 0.15:
        s.append("bw=" + edges(rng, 0, 4))
    if is_root:
        if rng.random() < 0.6:
            s.append("w=%d" % rng.randint(100, 500))
        if rng.random() < 0.5:
            s.append("h=%d" % rng.randint(40, 400))
        return " ".join(s)
    if is_leaf:
        if rng.random() < 0.85:
            s.append("w=" + random_length(rng, 0, 150, 0.1))
        if rng.random() < 0.85:
            s.append("h=" + random_length(rng, 0, 100, 0.1))
    else:
        if rng.random() < 0.3:
            s.append("w=" + random_length(rng, 20, 300))
        if rng.random() < 0.3:
            s.append("h=" + random_length(rng, 20, 200))
    if rng.random() < 0.1:
        s.append("minw=" + pick(rng, [(1, "0"), (3, random_length(rng, 0, 150))]))
    if rng.random() < 0.1:
        s.append("minh=" + pick(rng, [(1, "0"), (3, random_length(rng, 0, 100))]))
    if rng.random() < 0.1:
        s.append("maxw=" + random_length(rng, 0, 200))
    if rng.random() < 0.1:
        s.append("maxh=" + random_length(rng, 0, 150))
    if rng.random() < 0.3:
        s.append("grow=" + rng.choice(["1", "1", "2", "0.5", "0.25", "3"]))
    if rng.random() < 0.2:
        s.append("shrink=" + rng.choice(["0", "0", "0.5", "2", "0.25"]))
    if rng.random() < 0.2:
        s.append("basis=" + pick(rng, [(2, "0"), (2, random_length(rng, 0, 200, 0.3))]))
    if rng.random() < 0.2:
        s.append("m=" + edges(rng, -10, 15))
    if rng.random() < 0.1:
        s.append("as=" + rng.choice(["start", "end", "center", "stretch"]))
    if rng.random() < 0.08:
        s.append("ov=hidden")
    if rng.random() < 0.08:
        # Absolute: one inset on each axis at least, so no static position is needed.
        def pair():
            a = random_length(rng, -10, 40, 0.2)
            b = random_length(rng, -10, 40, 0.2)
            return rng.choice([(a, "a"), ("a", b), (a, b)])
        top, bottom = pair()
        left, right = pair()
        s.append("pos=abs inset=%s,%s,%s,%s" % (top, right, bottom, left))
        # Both insets and a size on one axis overconstrain the box; the engine
        # lets left and top win there (layout.h), so the trees leave it out.
        # Self-alignment of an absolute box is left out likewise.
        s[:] = [w for w in s if not (
            (w.startswith("w=") and "a" not in (left, right)) or
            (w.startswith("h=") and "a" not in (top, bottom)) or w.startswith("as="))]
    elif rng.random() < 0.05:
        s.append("inset=%s,a,a,%s" % (random_length(rng, -20, 20), random_length(rng, -20, 20)))
    return " ".join(s)


def random_tree(rng):
    nodes = []

    def add(parent, depth):
        leaf = depth >= 3 or (parent is not None and rng.random() < 0.35)
        index = len(nodes)
        nodes.append([parent, ""])
        children = 0 if leaf else pick(rng, [(1, 0), (3, 1), (4, 2), (4, 3), (2, 4)])
        is_leaf = children == 0
        nodes[index][1] = random_style(rng, parent is None, is_leaf)
        for _ in range(children):
            add(index, depth + 1)

    add(None, 0)
    return rng.choice([200, 300, 400, 600]), 1000, [tuple(n) for n in nodes]


def parse_style(text):
    style = {}
    for token in text.split():
        key, _, value = token.partition("=")
        style[key] = value
    return style


def css_length(v):
    if v == "a":
        return "auto"
    return v if v.endswith("%") else v + "px"


def css(style, is_root):
    out = ["display:flex", "box-sizing:border-box", "flex-shrink:1", "min-width:auto",
           "min-height:auto", "position:" + ("absolute" if style.get("pos") == "abs" else "relative")]
    names = {"start": "flex-start", "end": "flex-end", "center": "center", "stretch": "stretch",
             "between": "space-between", "around": "space-around"}
    for key, value in style.items():
        if key == "dir":
            out.append("flex-direction:" + value)
        elif key == "wrap":
            out.append("flex-wrap:wrap")
        elif key == "ai":
            out.append("align-items:" + names[value])
        elif key == "as":
            out.append("align-self:" + names[value])
        elif key == "jc":
            out.append("justify-content:" + names[value])
        elif key in ("grow", "shrink"):
            out.append("flex-%s:%s" % (key, value))
        elif key == "basis":
            out.append("flex-basis:" + css_length(value))
        elif key in ("w", "h", "minw", "minh", "maxw", "maxh"):
            prop = {"w": "width", "h": "height", "minw": "min-width", "minh": "min-height",
                    "maxw": "max-width", "maxh": "max-height"}[key]
            out.append("%s:%s" % (prop, css_length(value)))
        elif key in ("p", "m"):
            prop = "padding" if key == "p" else "margin"
            out.append("%s:%s" % (prop, " ".join(css_length(v) for v in value.split(","))))
        elif key == "bw":
            out.append("border-style:solid;border-color:#000;border-width:" +
                       " ".join(v + "px" for v in value.split(",")))
        elif key == "gap":
            x, y = value.split(",")
            out.append("column-gap:%spx;row-gap:%spx" % (x, y))
        elif key == "inset":
            for prop, v in zip(("top", "right", "bottom", "left"), value.split(",")):
                out.append("%s:%s" % (prop, css_length(v)))
        elif key == "ov":
            out.append("overflow:hidden")
        elif key == "pos":
            pass
        else:
            raise ValueError("unknown style key " + key)
    return ";".join(out)


def fit_checks(nodes, i):
    """Data attributes naming the axes where the engine's fit-content choice
    can bind: an auto size that is neither flexed nor stretched."""
    style = parse_style(nodes[i][1])
    parent = nodes[i][0]
    axes = []
    if parent is None:
        if style.get("h", "auto") == "auto":
            axes.append("h")
    elif style.get("pos") == "abs":
        insets = style.get("inset", "a,a,a,a").split(",")
        if style.get("w", "auto") == "auto" and "a" in (insets[1], insets[3]):
            axes.append("w")
        if style.get("h", "auto") == "auto" and "a" in (insets[0], insets[2]):
            axes.append("h")
    else:
        ps = parse_style(nodes[parent][1])
        cross = "h" if ps.get("dir", "row") == "row" else "w"
        align = style.get("as", ps.get("ai", "stretch"))
        size = style.get(cross, "auto")
        # Stretched in a wrapped line, or not stretched at all.
        if (align != "stretch" or ps.get("wrap")) and (size == "auto" or size.endswith("%")):
            axes.append(cross)
    out = ""
    if axes:
        out += ' data-fit="%s"' % "".join(axes)
    if style.get("pos") == "abs":
        out += ' data-inset="%s"' % style.get("inset", "a,a,a,a")
    return out


def page(trees):
    parts = ["<!DOCTYPE html><html><head><style>body{margin:0} .w{position:relative;"
             "display:block;margin:0 0 40px 0}</style></head><body>"]
    for t, (_, (width, height, nodes)) in enumerate(trees):
        children = {i: [] for i in range(len(nodes))}
        for i, (parent, _) in enumerate(nodes):
            if parent is not None:
                children[parent].append(i)

        def emit(i):
            style = parse_style(nodes[i][1])
            inner = "".join(emit(c) for c in children[i])
            return '<div data-t="%d" data-n="%d"%s style="%s">%s</div>' % (
                t, i, fit_checks(nodes, i), css(style, nodes[i][0] is None), inner)

        parts.append('<div class="w" id="w%d" style="width:%dpx;height:%dpx">%s</div>' %
                     (t, width, height, emit(0)))
    parts.append("""<pre id="out"></pre><script>
const lines = [];
const px = (v) => parseFloat(v) || 0;
// The space an auto-sized box may take on an axis: its parent's content box
// (padding box less insets for an absolute box), less its own margins.
function available(el, axis) {
  const p = el.parentElement, ps = getComputedStyle(p), cs = getComputedStyle(el);
  const r = p.getBoundingClientRect();
  const [size, a, b] = axis === 'w' ? [r.width, 'Left', 'Right'] : [r.height, 'Top', 'Bottom'];
  let space = size - px(ps['border' + a + 'Width']) - px(ps['border' + b + 'Width']) -
      px(cs['margin' + a]) - px(cs['margin' + b]);
  if (el.dataset.inset) {
    const ins = el.dataset.inset.split(',');
    const pick = axis === 'w' ? [ins[3], ins[1]] : [ins[0], ins[2]];
    const box = space + px(cs['margin' + a]) + px(cs['margin' + b]);
    for (const v of pick) {
      if (v !== 'a') space -= v.endsWith('%') ? box * parseFloat(v) / 100 : parseFloat(v);
    }
  } else if (p.dataset.t !== undefined) {
    space -= px(ps['padding' + a]) + px(ps['padding' + b]);
  }
  return space;
}
const over = new Set();
for (const el of document.querySelectorAll('[data-fit]')) {
  const r = el.getBoundingClientRect();
  for (const axis of el.dataset.fit) {
    const size = axis === 'w' ? r.width : r.height;
    if (size > available(el, axis) + 0.25) over.add(el.dataset.t + ' ' + el.dataset.n + ' ' + axis);
  }
}
for (const o of over) lines.push('over ' + o);
for (const el of document.querySelectorAll('[data-t]')) {
  const w = document.getElementById('w' + el.dataset.t).getBoundingClientRect();
  const r = el.getBoundingClientRect();
  lines.push([el.dataset.t, el.dataset.n, r.left - w.left, r.top - w.top, r.width, r.height]
      .map(v => typeof v === 'number' ? Math.round(v * 1000) / 1000 : v).join(' '));
}
document.getElementById('out').textContent = lines.join('\\n');
</script></body></html>""")
    return "".join(parts)


def browser_boxes(html_text):
    with tempfile.TemporaryDirectory() as profile:
        path = os.path.join(profile, "trees.html")
        with open(path, "w") as f:
            f.write(html_text)
        dom = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + os.path.join(profile, "profile"),
             "--dump-dom", "file://" + path],
            check=True, capture_output=True, text=True, timeout=300).stdout
    out = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    if not out:
        sys.exit("no boxes in the browser's page")
    boxes, over = {}, {}
    for line in html.unescape(out.group(1)).splitlines():
        if line.startswith("over "):
            _, t, n, axis = line.split()
            over.setdefault(int(t), []).append((int(n), axis))
            continue
        t, n, x, y, w, h = line.split()
        boxes[(int(t), int(n))] = (x, y, w, h)
    return boxes, over


def read_deviations():
    deviations = {}
    path = os.path.join(HERE, "deviations.txt")
    if os.path.exists(path):
        for line in open(path):
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, reason = line.partition(" ")
                deviations[name] = reason.strip()
    return deviations


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=720)
    parser.add_argument("--out", default=os.path.join(TOP, "src/ui/testdata/flex_trees.txt"))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    trees = list(SMALL_TREES.items())
    trees += [("random-%d" % i, random_tree(rng)) for i in range(args.count)]
    boxes, over = browser_boxes(page(trees))
    deviations = read_deviations()
    for t, (name, _) in enumerate(trees):
        if t in over and name not in deviations:
            n, axis = over[t][0]
            deviations[name] = (
                "fit-content: node %d is %s than the space available to it, which the engine "
                "caps" % (n, "wider" if axis == "w" else "taller"))
    with open(args.out, "w") as f:
        f.write("# Flex trees laid out by headless Chromium (%s --seed %d --count %d).\n"
                "# Written by tools/layout-diff/generate.py; do not edit by hand.\n" %
                (subprocess.run(["chromium", "--version"], capture_output=True,
                                text=True).stdout.strip(), args.seed, args.count))
        for t, (name, (width, height, nodes)) in enumerate(trees):
            f.write("tree %s %d %d\n" % (name, width, height))
            if name in deviations:
                f.write("deviation %s\n" % deviations[name])
            for i, (parent, style) in enumerate(nodes):
                f.write("node %d %s %s@ %s\n" % (i, "-" if parent is None else parent,
                                                 style + " " if style else "",
                                                 " ".join(boxes[(t, i)])))
            f.write("end\n")
    print("%d trees written to %s" % (len(trees), args.out))


if __name__ == "__main__":
    main()
