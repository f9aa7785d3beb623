"""Expected frames of the renderer's tests: layers composited bottom first
over a background with the compositor's row kernel model (compositor_model.py
beside this file), 8-bit BGRA, every layer the frame's size at offset 0.

Usage: layer_model.py <cases.json> <out>
cases.json: {"width": W, "height": H, "rows": [y, ...], "frames":
[{"background": [b, g, r, a], "layers": [{"file": path, "offset": bytes,
"opacity": v, "alpha": bool}]}]}
Writes the listed rows of each frame (every row when "rows" is missing), one
frame after another, to <out>."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compositor_model import composite  # noqa: E402

BGRA = (2, 1, 0, 3)


def frame(case, width, wanted, sources):
    row_bytes = 4 * width
    rows = {y: list(case["background"]) * width for y in wanted}
    for layer in case["layers"]:
        if layer["file"] not in sources:
            with open(layer["file"], "rb") as f:
                sources[layer["file"]] = f.read()
        data = sources[layer["file"]]
        start = layer["offset"]
        for y in wanted:
            src = data[start + y * row_bytes:start + (y + 1) * row_bytes]
            rows[y] = composite(8, src, rows[y], width, width, 0, layer["opacity"], BGRA, layer["alpha"])
    return bytes(b for y in wanted for b in rows[y])


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    sources = {}
    wanted = cases.get("rows", range(cases["height"]))
    with open(sys.argv[2], "wb") as out:
        for case in cases["frames"]:
            out.write(frame(case, cases["width"], wanted, sources))


if __name__ == "__main__":
    main()
