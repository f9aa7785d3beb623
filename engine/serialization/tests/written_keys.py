#!/usr/bin/env python3
"""Loads a written playlist object with json and checks that every entry
carries only the keys of its kind; prints the kinds, track by track in the
order of the track names' numbers, as a JSON list.

Usage: written_keys.py PLAYLIST_JSON
"""
import json
import sys

COMMON = {"version", "type", "playback_duration_seconds", "template_restriction"}
PLACE = {"origin", "parallax", "use_implicit_alpha_for_compositing", "opacity", "fade_in_duration_seconds",
         "fade_out_duration_seconds"}
KEYS = {
    "video": COMMON | PLACE | {
        "file_path", "point_in_seconds", "terminal_point_edge_behavior", "speed_ramp", "speed_factor",
        "audio_gain_factor", "mute_audio", "audio_fade_in_duration_seconds", "audio_fade_out_duration_seconds",
        "auto_fit", "scaling_factors", "swap_channels", "transition", "telemetry_entry", "effects",
        "template_source_ignores_speed", "TemplateSourceIgnoresImporterUserData",
        "template_entry_optional_replace_ignores_speed_ramp", "trimmed_speed_ramp_scaffolding",
        "minimum_safe_source_duration_seconds"},
    "title": COMMON | PLACE | {"title_string", "string_attribute", "title_name",
                               "explicit_color_backplate_normalized", "render_explicit_color_backplate"},
    "solid_color": COMMON | {"color_normalized", "is_system_owned_placeholder"},
    "silence": COMMON | {"is_system_owned_placeholder"},
    "standalone_audio": COMMON | {"file_path", "point_in_seconds", "terminal_point_edge_behavior",
                                  "fade_in_duration_seconds", "fade_out_duration_seconds", "audio_gain_factor"},
}
FULL_STRING = {"version", "font_name", "height_normalized", "outline_width_normalized", "kerning_normalized",
               "baseline_offset_normalized", "color_normalized", "outline_color_normalized",
               "individually_outlined"}
# The values of the document's flags are the strings "true" and "false".
FLAGS = {"render_explicit_color_backplate", "use_implicit_alpha_for_compositing", "is_system_owned_placeholder",
         "mute_audio", "swap_channels", "template_source_ignores_speed", "TemplateSourceIgnoresImporterUserData",
         "template_entry_optional_replace_ignores_speed_ramp"}


def kinds(playlist):
    seen = []
    for group in ("video_tracks", "audio_tracks"):
        for _, track in sorted(playlist.get(group, {}).items(), key=lambda item: int(item[0])):
            for e in track["entries"]:
                extra = set(e) - KEYS[e["type"]]
                assert not extra, (e["type"], extra)
                for key in FLAGS & set(e):
                    assert e[key] in ("true", "false"), (key, e[key])
                if "string_attribute" in e:
                    assert set(e["string_attribute"]) == {"full_string"}, e["string_attribute"]
                    assert set(e["string_attribute"]["full_string"]) <= FULL_STRING, e["string_attribute"]
                seen.append(e["type"])
    return seen


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        print(json.dumps(kinds(json.load(f))))
