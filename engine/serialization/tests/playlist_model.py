#!/usr/bin/env python3
"""Exact model of the playlist document reader's timing, with fractions.

Usage: playlist_model.py CLIPS_JSON OUT_DIR

CLIPS_JSON names each clip: {"name": {"path", "frames", "rate", "scale",
"sound"}}, the frame count and time base as ffprobe gives them. The script
writes OUT_DIR/cases.json: a list of cases, each with the playlist document
(written by json), whether it is read, and per video track the expected
entries: in and out point, the undefined-frame handling and the playable
frame count at the requested rate.
"""
import json
import math
import sys
from fractions import Fraction as Fr

RATE, SCALE = 1001, 30000  # the requested format: 29.97 frames per second
SPF = Fr(RATE, SCALE)


def snap(x, eps=Fr(1, 10**5)):
    n = round(x)
    return Fr(n) if abs(x - n) <= eps else x


def frame_ratio(clip, pr, ps):
    """Playlist frames per source frame at speed 1, snapped to whole."""
    return snap(Fr(ps, pr) / Fr(clip["scale"], clip["rate"]))


def total(clip, nodes, factor, pr, ps):
    """The ramped length in frames of the playlist rate (real)."""
    F = clip["frames"]
    ratio = frame_ratio(clip, pr, ps)
    if len(nodes) <= 1:
        speed = Fr(nodes[0][1] if nodes else 1) * factor
        return 1 + (F - 1) * ratio / speed if F > 1 else F * ratio / speed
    length = Fr(0)
    for (p0, s0), (p1, s1) in zip(nodes, nodes[1:]):
        e0, e1 = Fr(s0) * factor, Fr(s1) * factor
        length += abs(p1 - p0) * F * ratio / ((e0 + e1) / 2)
    p, s = nodes[-1]
    if p != 0 and p != 1:
        length += (1 - p) * F * ratio / (Fr(s) * factor)
    return length


def frames_between(tot, a, b):
    v = math.trunc(snap((b - a) * tot, Fr(1, 10**6)))
    return v if v > 0 else 1


class Track:
    def __init__(self, helpers):
        self.helpers = helpers
        self.running = Fr(0)
        self.frames = 0
        self.entries = []
        self.exact = []  # per video entry: in, out and ramped total, exact

    def cut(self, d):
        """Frames that end an entry of d seconds on the frame nearest the
        track's time after it (halves up)."""
        return max(0, math.floor((self.running + d) / SPF + Fr(1, 2)) - self.frames)

    def video(self, clip, e):
        src_seconds = Fr(clip["frames"] * clip["rate"], clip["scale"])
        nodes = []
        for n in e.get("speed_ramp", []):
            p = min(max(Fr(n["node_position_seconds"]) / src_seconds, Fr(0)), Fr(1))
            nodes.append((p, Fr(n["node_speed_factor"])))
        factor = Fr(e.get("speed_factor", 1))
        tot = total(clip, nodes, factor, RATE, SCALE)
        D = tot * SPF
        T = math.trunc(snap(total(clip, nodes, factor, clip["rate"], clip["scale"]), Fr(1, 10**6)))
        edge = e.get("terminal_point_edge_behavior", "shift")
        if "point_in_seconds" in e:
            IN = Fr(e["point_in_seconds"]) / D
        else:
            IN = Fr(e["point_in_frame_indices_transformed_source"], T)
        if "playback_duration_seconds" in e:
            d = Fr(e["playback_duration_seconds"])
            OUT = IN + d / D
        else:
            f = e["playback_duration_frames_transformed_source"]
            d = Fr(clip["rate"] * f, clip["scale"])
            OUT = IN + Fr(f, T)
        h = 1
        if OUT > 1:
            length = OUT - IN
            if edge in ("shift", "clamp_absolute", "repeat_absolute"):
                IN, OUT = IN - (OUT - 1), Fr(1)
                if edge != "shift" and IN < 0:
                    IN, OUT = Fr(0), length
            elif edge == "clip":
                OUT = Fr(1)
            if edge.startswith("repeat"):
                h = 2
        if IN > 1:
            return False
        if not self.helpers:
            m = frames_between(tot, IN, OUT)
            wanted = max(self.cut(d), 1)
            if wanted != m:
                end = IN + Fr(wanted) / tot
                if wanted > m and edge in ("shift", "clip", "clamp_absolute", "repeat_absolute"):
                    end = min(end, max(Fr(1), OUT))
                OUT = end
            self.running += d
        frames = frames_between(tot, IN, OUT)
        self.frames += frames
        self.entries.append({"in": float(IN), "out": float(OUT), "h": h, "frames": frames})
        self.exact.append((IN, OUT, tot))
        return True

    def colour(self, e):
        d = Fr(e["playback_duration_seconds"])
        n = max(0, math.floor(d / SPF + Fr(1, 2)))
        if not self.helpers:
            n = max(self.cut(d), 1 if n > 0 else 0)
            self.running += d
        self.frames += n
        self.entries.append({"in": 0.0, "out": 1.0, "h": 1, "frames": n})
        return True


def video_entry(clip, **keys):
    e = {"version": 1, "type": "video", "file_path": clip["path"]}
    e.update(keys)
    return e


def colour_entry(seconds, **keys):
    e = {"version": 1, "type": "solid_color", "playback_duration_seconds": seconds,
         "color_normalized": [0.25, 0.5, 0.75, 1], "is_system_owned_placeholder": "false"}
    e.update(keys)
    return e


def document(tracks, helpers):
    playlist = {"version": 1, "video_tracks": {}}
    if helpers:
        playlist["serialization_helpers"] = {
            "version": 1, "target_rate": RATE, "target_scale": SCALE, "target_width": 320,
            "target_height": 240, "target_audio_sample_rate": 48000, "target_picture_aspect_ratio": 1.0}
    for index, (attached, entries) in tracks.items():
        playlist["video_tracks"][str(index)] = {
            "version": 1, "has_attached_audio_track": "true" if attached else "false", "entries": entries}
    return playlist


def case(name, clips, tracks, helpers=False):
    """tracks: {index: (attached, [(clip name or None, entry)])}."""
    expected, ok = {}, True
    for index, (attached, entries) in tracks.items():
        t = Track(helpers)
        for clip_name, e in entries:
            ok = (t.colour(e) if clip_name is None else t.video(clips[clip_name], e)) and ok
        expected[str(index)] = t.entries
    doc = document({i: (a, [e for _, e in es]) for i, (a, es) in tracks.items()}, helpers)
    return {"name": name, "playlist": doc, "ok": ok, "tracks": expected}


def cases(clips):
    A, B, C = "a2997", "b23976", "c5994"
    v = lambda c, **k: (c, video_entry(clips[c], **k))
    out = []
    for helpers in (False, True):
        tag = "helpers" if helpers else "drift"
        out.append(case("plain_" + tag, clips, {0: (True, [
            v(A, point_in_seconds=0, playback_duration_seconds=2.0),
            v(B, point_in_seconds=0.5, playback_duration_seconds=1.5),
            v(C, point_in_seconds=0.25, playback_duration_seconds=1.0),
            v(A, point_in_seconds=1.1, playback_duration_seconds=0.7)])}, helpers))
        out.append(case("edges_past_end_" + tag, clips, {0: (False, [
            v(A, point_in_seconds=2.5, playback_duration_seconds=1.5, terminal_point_edge_behavior=b)
            for b in ("shift", "clip", "clamp_relative", "repeat_relative", "clamp_absolute")])}, helpers))
        out.append(case("speed_" + tag, clips, {0: (True, [
            v(A, point_in_seconds=0, playback_duration_seconds=1.0, speed_factor=2.0),
            v(C, point_in_seconds=0.5, playback_duration_seconds=2.0,
              speed_ramp=[{"version": 1, "node_position_seconds": 0, "node_speed_factor": 0.5}]),
            v(C, point_in_frame_indices_transformed_source=10, playback_duration_frames_transformed_source=50,
              speed_ramp=[{"version": 1, "node_position_seconds": 0, "node_speed_factor": 1.0},
                          {"version": 1, "node_position_seconds": 1.0, "node_speed_factor": 2.0}]),
            v(B, point_in_frame_indices_transformed_source=3, playback_duration_frames_transformed_source=40)])},
            helpers))
        out.append(case("colours_" + tag, clips, {1: (False, [(None, colour_entry(1.0)) for _ in range(40)])},
                        helpers))
    # Longer than the source from the start: the absolute behaviours start at
    # 0, "shift" moves the in point before the start.
    for b in ("shift", "clamp_absolute", "repeat_absolute"):
        out.append(case("too_long_" + b, clips, {0: (False, [
            v(A, point_in_seconds=0, playback_duration_seconds=5.0, terminal_point_edge_behavior=b)])}, True))
    # An in point after the end is refused whatever the behaviour.
    out.append(case("in_after_end", clips, {0: (False, [
        v(A, point_in_seconds=4.0, playback_duration_seconds=1.0, terminal_point_edge_behavior="clip")])}, True))
    return out


def main():
    clips = json.load(open(sys.argv[1]))
    with open(sys.argv[2] + "/cases.json", "w") as f:
        json.dump(cases(clips), f, indent=1)


if __name__ == "__main__":
    main()
