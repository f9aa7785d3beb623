#!/usr/bin/env python3
"""Titles and sound in playlist documents written by json, with what the
reader must make of them, computed exactly.

Usage:
  document_keys_model.py titles OUT_DIR
  document_keys_model.py audio SOUNDS_JSON OUT_DIR

"titles" writes OUT_DIR/titles.json: one case per storyboard height (720
and 1080 pixels), each the playlist document and per title the expected
styling record (lengths in single precision, colours red first), font
(a fontconfig pattern for the lookup table's fonts, else the name itself),
placement and frame count.

"audio" reads SOUNDS_JSON, {"name": {"path", "samples", "rate"}} with the
length in samples as ffprobe's duration_ts gives it, and writes
OUT_DIR/audio.json: the document (two video tracks of one colour, the sound
on audio track "0") and per audio entry its normalized points, gain nodes,
or the silence's sample count and placeholder flag.
"""
import json
import math
import os
import struct
import sys
from fractions import Fraction as Fr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playlist_model  # noqa: E402  (the fixed-length entries' frame accounting)

# The lookup table's fonts, as fontconfig finds them where their files are
# missing.
PATTERNS = {"Arial-Black": "Arial:black", "Arial-BoldMT": "Arial:bold"}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def colour(bgra):
    """A document colour (blue first, alpha 1 when absent) red first."""
    c = [0.0, 0.0, 0.0, 1.0]
    for i, v in enumerate(bgra[:4]):
        c[i] = v
    return [f32(c[2]), f32(c[1]), f32(c[0]), f32(c[3])]


def title_entry(seconds, text, full=None, **keys):
    e = {"version": 1, "type": "title", "playback_duration_seconds": seconds, "title_string": text}
    if full is not None:
        f = {"version": 1}
        f.update(full)
        e["string_attribute"] = {"full_string": f}
    e.update(keys)
    return e


def expected_title(e, width, height):
    full = e.get("string_attribute", {}).get("full_string")
    want = {"style": None}
    if full is not None:
        name = full.get("font_name", "Arial-Black")
        P = full.get("height_normalized", 0.25) * height
        style = {
            "pattern": PATTERNS.get(name),
            "font": None if name in PATTERNS else name,
            "token": name if name in PATTERNS else "",
            "pixel_height": f32(P),
        }
        for key, out in (("outline_width_normalized", "outline_width"), ("kerning_normalized", "kerning"),
                         ("baseline_offset_normalized", "baseline")):
            if key in full:
                style[out] = f32(P * full[key])
        for key, out in (("color_normalized", "inner"), ("outline_color_normalized", "outline")):
            if key in full:
                style[out] = colour(full[key])
        if "individually_outlined" in full:
            style["individually_outlined"] = full["individually_outlined"] == "true"
        want["style"] = style
    name = e.get("title_name", "")
    want["name"] = name
    if "explicit_color_backplate_normalized" in e:
        want["backplate"] = colour(e["explicit_color_backplate_normalized"])
    if "render_explicit_color_backplate" in e:
        want["render_backplate"] = e["render_explicit_color_backplate"] == "true"
    o = e.get("origin")
    want["origin"] = [o["x_normalized"] * width, o["y_normalized"] * height] if o else [0.0, 0.0]
    want["parallax"] = e.get("parallax", 0.0)
    # A title composites with its implicit alpha unless told otherwise.
    want["implicit_alpha"] = e.get("use_implicit_alpha_for_compositing", "true") == "true"
    want["opacity"] = e.get("opacity", 1.0)
    want["fades"] = [e.get("fade_in_duration_seconds", 0.0), e.get("fade_out_duration_seconds", 0.0)]
    restrictions = ["none", "replacement_invalid", "replacement_required", "replacement_optional",
                    "replacement_optional_template_source"]
    want["restriction"] = restrictions.index(e.get("template_restriction", "none"))
    return want


def titles():
    entries = [
        title_entry(2.0, "Ridge line", {
            "font_name": "Arial-Black", "height_normalized": 0.1, "color_normalized": [1, 0, 0, 1],
            "outline_color_normalized": [0, 0.5, 0.75, 0.5], "outline_width_normalized": 0.05,
            "individually_outlined": "true", "kerning_normalized": 0.5, "baseline_offset_normalized": -0.25},
            template_restriction="replacement_required", title_name="Summit",
            explicit_color_backplate_normalized=[0.25, 0.5, 0.75, 1], render_explicit_color_backplate="true",
            origin={"x_normalized": 0.5, "y_normalized": 0.25}, parallax=0.125,
            use_implicit_alpha_for_compositing="true", opacity=0.5, fade_in_duration_seconds=0.25,
            fade_out_duration_seconds=0.5),
        title_entry(1.3, "Descent", {
            "font_name": "Arial-BoldMT", "height_normalized": 0.05, "outline_width_normalized": 0.1,
            "individually_outlined": "false", "kerning_normalized": 0.25, "baseline_offset_normalized": 0.5,
            "color_normalized": []},
            render_explicit_color_backplate="false", explicit_color_backplate_normalized=[0.5]),
        title_entry(0.7, "Valley", {"font_name": "Helvetica", "kerning_normalized": -0.125},
                    origin={"x_normalized": -0.25, "y_normalized": 1.5}, use_implicit_alpha_for_compositing="false"),
        title_entry(1.0, "Plain", title_name=""),
        # The default font of the table, named by its absence.
        title_entry(0.45, "Default", {"height_normalized": 0.2}),
    ]
    out = []
    for width, height in ((1280, 720), (1920, 1080)):
        track = playlist_model.Track(False)
        for e in entries:
            track.colour(e)
        wants = []
        for e, counted in zip(entries, track.entries):
            w = expected_title(e, width, height)
            w["frames"] = counted["frames"]
            wants.append(w)
        doc = {"version": 1, "video_tracks": {"0": {
            "version": 1, "has_attached_audio_track": "true", "entries": entries}}}
        out.append({"width": width, "height": height, "playlist": doc, "titles": wants})
    return out


def standalone(sound, point_in, length, **keys):
    e = {"version": 1, "type": "standalone_audio", "file_path": sound["path"], "point_in_seconds": point_in,
         "playback_duration_seconds": length}
    e.update(keys)
    return e


def expected_standalone(sound, e):
    D = Fr(sound["samples"], sound["rate"])
    IN = Fr(e["point_in_seconds"]) / D
    OUT = IN + Fr(e["playback_duration_seconds"]) / D
    if OUT > 1:
        if e.get("terminal_point_edge_behavior", "shift") == "shift":
            IN -= OUT - 1
        OUT = Fr(1)
    want = {"kind": "standalone", "samples": sound["samples"], "in": float(IN), "out": float(OUT),
            "gain": e.get("audio_gain_factor", 1.0),
            "fades": [e.get("fade_in_duration_seconds", 0.0), e.get("fade_out_duration_seconds", 0.0)],
            "nodes": {}}
    envelope = e.get("channel_mapped_ramped_audio_gain", {}).get("channels", {})
    for name, nodes in envelope.items():
        digits = ""
        for ch in name:
            if not ch.isdigit():
                break
            digits += ch
        channel = int(digits or "0")
        want["nodes"][str(channel)] = [
            [float(min(max(Fr(n["node_position_seconds"]) / D, Fr(0)), Fr(1))), n["node_gain_factor"]]
            for n in nodes]
    return want


def silence(seconds, **keys):
    e = {"version": 1, "type": "silence", "playback_duration_seconds": seconds}
    e.update(keys)
    return e


def expected_silence(e):
    samples = max(0, math.floor(Fr(e["playback_duration_seconds"]) * 48000 + Fr(1, 2)))
    return {"kind": "silence", "samples": samples,
            "placeholder": e.get("is_system_owned_placeholder", "true") != "false"}


def audio(sounds):
    entries, wants = [], []
    for name in sorted(sounds):
        s = sounds[name]
        seconds = Fr(s["samples"], s["rate"])
        # Past the end: shifted back or clipped; inside; from the start.
        late = float(seconds * Fr(5, 6))
        length = float(seconds / 3)
        for e in (standalone(s, late, length),
                  standalone(s, late, length, terminal_point_edge_behavior="clip", audio_gain_factor=0.5,
                             channel_mapped_ramped_audio_gain={"version": 1, "channels": {
                                 "0": [{"version": 1, "node_position_seconds": float(seconds / 2),
                                        "node_gain_factor": 0.25},
                                       {"version": 1, "node_position_seconds": float(seconds * 2),
                                        "node_gain_factor": 2}],
                                 "1st": [{"version": 1, "node_position_seconds": 0.1, "node_gain_factor": 0.75}]}}),
                  standalone(s, 0.1, 0.3, fade_in_duration_seconds=0.05, fade_out_duration_seconds=0.1)):
            entries.append(e)
            wants.append(expected_standalone(s, e))
    for e in (silence(1.00001), silence(0.5, is_system_owned_placeholder="false"), silence(0.0000105),
              silence(2.5, is_system_owned_placeholder=7)):
        entries.append(e)
        wants.append(expected_silence(e))
    colour = {"version": 1, "type": "solid_color", "playback_duration_seconds": 1,
              "is_system_owned_placeholder": "false"}
    doc = {"version": 1, "video_tracks": {
        str(t): {"version": 1, "has_attached_audio_track": "false", "entries": [colour]} for t in (0, 1)},
        "audio_tracks": {"0": {"version": 1, "entries": entries}}}
    return {"playlist": doc, "audible_track": 2, "entries": wants}


def main():
    if sys.argv[1] == "titles":
        with open(os.path.join(sys.argv[2], "titles.json"), "w") as f:
            json.dump(titles(), f, indent=1)
    else:
        with open(sys.argv[2]) as f:
            sounds = json.load(f)
        with open(os.path.join(sys.argv[3], "audio.json"), "w") as f:
            json.dump(audio(sounds), f, indent=1)


if __name__ == "__main__":
    main()
