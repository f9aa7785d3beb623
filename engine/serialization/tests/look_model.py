#!/usr/bin/env python3
"""Exact model of a clip's keyframed look evaluated at playlist frames.

Usage: look_model.py CLIPS_JSON OUT_DIR

CLIPS_JSON is the clip table of playlist_model.py. The script writes
OUT_DIR/looks.json: the playlist document (written by json) of one track of
trimmed and retimed clips, each carrying a look as the pages write it, and
the expected values: for each entry its node count and, for each of its
frames, the geometry node's eight channels and the first colour node's
nine. Key times are placed on seconds, frames and normalized units against
the three bases; the model follows the time mapper of the render records
(the entry's start, the playlist length, the ramped duration and the source
frame through a one-speed ramp) and the five interpolators, in fractions.
"""
import json
import math
import os
import sys
from fractions import Fraction as Fr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playlist_model as pm  # noqa: E402

EPS = Fr(1, 10**9)


def snap(x):
    n = round(x)
    return Fr(n) if abs(x - n) <= EPS else x


class Placed:
    """One entry on the track: its clip, speed, points and start."""

    def __init__(self, clip, speed, IN, OUT, tot, start, frames):
        self.clip, self.speed, self.IN, self.OUT, self.tot = clip, speed, IN, OUT, tot
        self.start, self.frames = start, frames
        self.ratio = pm.frame_ratio(clip, pm.RATE, pm.SCALE)
        d = math.trunc(snap((OUT - IN) * tot))
        self.ramped = d if d > 0 else 1

    def source_frame(self, e):
        """The source frame at offset e, or None beyond the ramp's end."""
        D = self.clip["frames"]
        offset = self.IN * self.tot + e
        if offset > max(Fr(0), self.tot - 1) + EPS:
            return None
        position = offset * self.speed / self.ratio
        position = min(max(position, Fr(0)), Fr(D - 1))
        return math.ceil(snap(position))

    def time(self, f, units, basis, length):
        e = f - self.start
        if basis == "playlist_relative":
            return [e * pm.SPF, Fr(e), Fr(e, self.ramped)][units]
        if basis == "playlist_absolute":
            return [f * pm.SPF, Fr(f), Fr(f, length)][units]
        s = self.source_frame(e)
        if s is None:
            return Fr(0)
        clip = self.clip
        return [Fr(s * clip["rate"], clip["scale"]), Fr(s), Fr(s, clip["frames"])][units]


UNITS = ["seconds", "frames", "normalized"]


def interpolate(channel, t):
    if not isinstance(channel, dict):
        return Fr(channel)
    keys = [Fr(k) for k in channel["keys"]]
    values = [Fr(v) for v in channel["values"]]
    i = 0
    while i < len(keys):
        if t == keys[i]:
            return values[i]
        if keys[i] > t:
            break
        i += 1
    if i == len(keys):
        return values[-1]
    if i == 0:
        return values[0]
    ka, kb, ya = keys[i - 1], keys[i], values[i - 1]
    dy = values[i] - ya
    u = (t - ka) / (kb - ka)
    curve = channel.get("interpolator", "linear")
    if curve == "constant":
        return ya
    if curve == "linear":
        return ya + u * dy
    if curve == "easein":
        return ya + dy * u ** 3
    if curve == "easeout":
        return ya + dy * ((u - 1) ** 3 + 1)
    s = 2 * u
    if s < 1:
        return ya + dy / 2 * s ** 3
    return ya + dy / 2 * ((s - 2) ** 3 + 2)


def channel(placed, length, units, basis, curve, values, whole=False):
    """Keys spread over the times the entry's frames reach, as doubles."""
    u = UNITS.index(units)
    times = [placed.time(f, u, basis, length) for f in range(placed.start, placed.start + placed.frames)]
    lo, hi = min(times), max(times)
    keys = []
    for share in (Fr(1, 10), Fr(9, 20), Fr(4, 5))[:len(values)]:
        k = lo + (hi - lo) * share
        keys.append(float(round(k)) if whole else float(k))
    return {"keys": keys, "values": values, "keyTimeUnits": units, "interpolator": curve, "basis": basis,
            "originTimeUnits": "normalized", "origin": 0}


GEOMETRY = ["zoom", "horizontal", "horizontal2", "vertical", "rotation", "hzoom", "hdynamic", "center"]
GEOMETRY_DEFAULTS = [1, 0, 0, 0, 0, 1, 1, Fr(1, 2)]
CDL = ["rgain", "ggain", "bgain", "rgamma", "ggamma", "bgamma", "rlift", "glift", "blift"]
CDL_DEFAULTS = [1, 1, 1, 1, 1, 1, 0, 0, 0]


def keyed_look(placed, length):
    """Geometry keyed on every units and basis, and a graded colour."""
    g = {"fx": "geometry", "enable": 1}
    g["zoom"] = channel(placed, length, "seconds", "playlist_relative", "linear", [1.0, 1.5, 1.25])
    g["horizontal"] = channel(placed, length, "frames", "playlist_absolute", "easein", [0.0, 0.2, -0.1])
    g["horizontal2"] = channel(placed, length, "normalized", "playlist_relative", "easeinout", [0.1, -0.3])
    g["vertical"] = channel(placed, length, "normalized", "source", "easeinout", [0.0, 0.25, 0.5])
    g["rotation"] = channel(placed, length, "seconds", "source", "easeout", [0.0, 90.0, 45.0])
    g["hzoom"] = channel(placed, length, "frames", "source", "constant", [1.0, 2.0, 3.0], whole=True)
    g["hdynamic"] = channel(placed, length, "seconds", "playlist_absolute", "linear", [1.0, 0.5])
    g["center"] = channel(placed, length, "normalized", "playlist_absolute", "easein", [0.5, 0.75, 0.25])
    c = {"fx": "cdl", "enable": 1, "rgain": 1.1, "bgamma": 0.9, "glift": 0.05,
         "ggain": channel(placed, length, "frames", "playlist_relative", "constant", [1.0, 1.2, 0.8], whole=True),
         "blift": channel(placed, length, "seconds", "source", "easeinout", [0.0, 0.1])}
    return {"version": 1, "type": "kavro_metadata_2", "fxorder": ["geometry", "grade"], "geometry": g,
            "grade": c, "camera": {"spherical": 0, "srcLens": "zeph4", "lensKavro": "zeph4"}}


def pan_and_zoom(placed, length):
    """The pan-and-zoom effect: keyed in seconds against the entry start."""
    g = {"fx": "geometry", "enable": 1}
    for name, values in (("horizontal", [0.0, 0.3]), ("vertical", [0.0, -0.2]), ("zoom", [1.0, 1.6])):
        ch = channel(placed, length, "seconds", "playlist_relative", "linear", values)
        g[name] = {k: ch[k] for k in ("keys", "values", "keyTimeUnits", "interpolator", "basis")}
    return {"version": 1, "type": "kavro_metadata_2", "fxorder": ["geometry", "color_lut"], "geometry": g,
            "color_lut": {"fx": "lut", "enable": 0, "lutName": "vantel", "gamma": 1.0},
            "camera": {"spherical": 0, "srcLens": "zeph4", "lensKavro": "zeph4"}}


def page_default():
    return {"version": 1, "type": "kavro_metadata_2", "fxorder": ["geometry", "color_lut"],
            "camera": {"spherical": 0, "srcLens": "zeph4", "lensKavro": "zeph4"},
            "geometry": {"fx": "geometry", "enable": 0, "rotation": 0, "vertical": 0, "horizontal": 0, "zoom": 1},
            "color_lut": {"fx": "lut", "enable": 0, "lutName": "vantel", "gamma": 1.0}}


def framing():
    """The storyteller's framing and image settings."""
    return {"version": 1, "type": "kavro_metadata_2",
            "fxorder": ["enhance_grade", "enhance_brightness", "enhance_contrast", "enhance_vibrance",
                        "enhance_shadows", "framing"],
            "enhance_grade": {"fx": "cdl", "enable": 1, "rgain": 1.05, "ggain": 1.0, "bgain": 0.95,
                              "rlift": 0.01, "glift": 0, "blift": -0.01},
            "enhance_brightness": {"fx": "brightness", "enable": 1, "amount": 1.1},
            "enhance_contrast": {"fx": "contrast", "enable": 1, "amount": 1.2},
            "enhance_vibrance": {"fx": "vibrance", "enable": 1, "amount": 0.9},
            "enhance_shadows": {"fx": "shadows", "enable": 1, "amount": 1.3},
            "framing": {"fx": "geometry", "enable": 1, "zoom": 1.15, "vertical": 0.05},
            "camera": {"spherical": 1, "srcLens": "zeph4", "lensKavro": "rectilinear"}}


def main():
    clips = json.load(open(sys.argv[1]))
    A, B, C = clips["a2997"], clips["b23976"], clips["c5994"]
    specs = [  # clip, speed factor, timing keys, look maker
        (A, 1, {"point_in_seconds": 0.5, "playback_duration_seconds": 1.5}, keyed_look),
        (C, 2, {"point_in_seconds": 0.25, "playback_duration_seconds": 1.0, "speed_factor": 2.0}, keyed_look),
        (B, Fr(1, 2), {"point_in_frame_indices_transformed_source": 3,
                       "playback_duration_frames_transformed_source": 40, "speed_factor": 0.5}, pan_and_zoom),
        (A, 1, {"point_in_seconds": 0.2, "playback_duration_seconds": 0.5}, None),
        (C, 1, {"point_in_seconds": 1.0, "playback_duration_seconds": 0.5}, None),
    ]
    track = pm.Track(False)
    entries = []
    for clip, _, keys, _ in specs:
        e = pm.video_entry(clip, **keys)
        assert track.video(clip, e)
        entries.append(e)
    length = track.frames
    placed, start = [], 0
    for (clip, speed, _, _), (IN, OUT, tot), counted in zip(specs, track.exact, track.entries):
        placed.append(Placed(clip, Fr(speed), IN, OUT, tot, start, counted["frames"]))
        start += counted["frames"]
    expected = []
    for i, (p, (_, _, _, maker), e) in enumerate(zip(placed, specs, entries)):
        look = maker(p, length) if maker else (page_default() if i == 3 else framing())
        e["effects"] = [{"version": 1, "type": "kavro_sorvex_metadata_raw", "data": [1, 2, 3]}, look]
        nodes = sum(1 for name in look["fxorder"] if look[name]["enable"])
        want = {"start": p.start, "nodes": nodes, "frames": []}
        g = next((look[n] for n in look["fxorder"] if look[n]["fx"] == "geometry" and look[n]["enable"]), None)
        c = next((look[n] for n in look["fxorder"] if look[n]["fx"] == "cdl" and look[n]["enable"]), None)
        for f in range(p.start, p.start + p.frames):
            row = {"frame": f}
            for node, names, defaults, key in ((g, GEOMETRY, GEOMETRY_DEFAULTS, "geometry"),
                                               (c, CDL, CDL_DEFAULTS, "cdl")):
                if node is None:
                    continue
                values = []
                for name, default in zip(names, defaults):
                    ch = node.get(name)
                    if ch is None:
                        values.append(float(default))
                        continue
                    t = Fr(0)
                    if isinstance(ch, dict):
                        t = p.time(f, UNITS.index(ch.get("keyTimeUnits", "seconds")),
                                   ch.get("basis", "source"), length)
                    values.append(float(interpolate(ch, t)))
                row[key] = values
            want["frames"].append(row)
        expected.append(want)
    doc = {"version": 1, "video_tracks": {"0": {"version": 1, "has_attached_audio_track": "false",
                                                "entries": entries}}, "audio_tracks": {}}
    with open(sys.argv[2] + "/looks.json", "w") as f:
        json.dump({"playlist": doc, "length": length, "entries": expected}, f, indent=1)


if __name__ == "__main__":
    main()
