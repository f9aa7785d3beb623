#!/usr/bin/env bash
# Writes a saved storyboard (a solid colour with a dissolve and its attached
# silence, and a title) into $1, as the playlist node alone and whole, the
# same with both entries as attached pairs joined by dissolves, a video
# source bin holding the playlist node, the pairs with silences and then with
# music against the background (audible track 1), a music source bin, a title
# source bin holding the playlist node, and the pairs with a title between
# placeholders on visual track 1. The music is ffmpeg's, half a second at
# 8 kHz (no longer than the other seeds), beside them: a saved playlist keeps
# music only when its file is there.
set -euo pipefail
out=$(cd "$1" && pwd)
ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5 -c:a pcm_s16le \
  "$out/music.wav"
font=$(fc-match -f '%{file}' 'Liberation Sans' 2>/dev/null || true)
story='{"ClassName":"SXMediaPlayerPlayListStoryboard","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayList","Version":1,"Properties":{"AttachmentMap":{"Properties":{"Attachment0":{"Properties":{"AttachmentMapEntryAudible":{"GUID":"8e758d0d-ea1b-4f8c-afe7-d3820f2165cd"},"AttachmentMapEntryVisual":{"GUID":"5fa9879a-98f9-4779-aed6-5c7609cbe128"}}}}},"AudioSampleRate":{"UInt32":48000},"FrameHeight":{"UInt32":360},"FrameWidth":{"UInt32":640},"NormalizedBackgroundColorA":{"Double":1},"NormalizedBackgroundColorB":{"Double":0},"NormalizedBackgroundColorG":{"Double":0},"NormalizedBackgroundColorR":{"Double":0},"OpticallyFlowConform":{"BOOL":false},"PixelAspecRatio":{"Double":1},"PlayHeadLocation":{"UInt32":0},"PlayRate":{"UInt32":1001},"PlayScale":{"UInt32":30000},"PointIn":{"Double":0},"PointOut":{"Double":1},"TemplateLockState":{"Enum":0},"TracksAudible":{"Properties":{"Track0":{"Properties":{"TrackEntries":{"Properties":{"Entry0":{"ClassName":"SXMediaPlayerPlayListEntryAudibleSilence","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryAudible","Version":2,"Properties":{"AudioSampleRate":{"UInt32":48000},"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntry","Version":3,"Properties":{"EntryIndex":{"UInt32":0},"GUID":{"GUID":"8e758d0d-ea1b-4f8c-afe7-d3820f2165cd"},"NumFrames":{"UInt32":64064},"PointIn":{"Double":0},"PointInOrg":{"Double":0},"PointOut":{"Double":1},"RampedSpeed":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"RampedSpeedCachedPointIn":{"Double":0},"RampedSpeedCachedPointOut":{"Double":1},"RampedSpeedTemplateAlternate":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"TemplateEntryOptionalReplaceIgnoresSpeedRamp":{"BOOL":false},"TemplateRestriction":{"Enum":0},"TemplateSourceIgnoresSpeed":{"BOOL":false}}},"FadeInDurationSeconds":{"Double":0},"FadeOutDurationSeconds":{"Double":0},"Muted":{"BOOL":false},"RampedGain":{"Properties":{}},"VideoFrameRate":{"UInt32":1001},"VideoFrameScale":{"UInt32":30000}}},"SystemOwnedPlaceHolder":{"BOOL":false}}}}}}}}},"TracksVisual":{"Properties":{"Track0":{"Properties":{"TrackEntries":{"Properties":{"Entry0":{"ClassName":"SXMediaPlayerPlayListEntryVisualSolidColor","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryVisual","Version":2,"Properties":{"AutoFit":{"Int32":2},"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntry","Version":3,"Properties":{"EntryIndex":{"UInt32":0},"GUID":{"GUID":"5fa9879a-98f9-4779-aed6-5c7609cbe128"},"NumFrames":{"UInt32":40},"PointIn":{"Double":0},"PointInOrg":{"Double":0},"PointOut":{"Double":1},"RampedSpeed":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"RampedSpeedCachedPointIn":{"Double":0},"RampedSpeedCachedPointOut":{"Double":1},"RampedSpeedTemplateAlternate":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"TemplateEntryOptionalReplaceIgnoresSpeedRamp":{"BOOL":false},"TemplateRestriction":{"Enum":0},"TemplateSourceIgnoresSpeed":{"BOOL":false}}},"CardinalRotation":{"Int32":0},"FadeInDurationSeconds":{"Double":0},"FadeOutDurationSeconds":{"Double":0},"FrameHeight":{"UInt32":0},"FrameRate":{"UInt32":1001},"FrameScale":{"UInt32":30000},"FrameWidth":{"UInt32":0},"HorzSF":{"Double":1},"NumStreams":{"UInt32":1},"Opacity":{"Double":1},"OriginX":{"Double":0},"OriginY":{"Double":0},"Parallax":{"Double":0},"RampedOpacity":{"ClassName":"SXMediaPlayerNormalizedRamp","Version":1,"Properties":{"RampMap":{"Properties":{}}}},"StartingTimeCode":{"String":""},"StartingTimeCodeBase":{"UInt32":1},"StartingTimeCodeDropFrame":{"BOOL":false},"Transition":{"ClassName":"SXMediaPlayerPlayListEntryTransitionVisualDissolve","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryTransition","Version":2,"Properties":{"DurationSeconds":{"Double":0.50000000000000000000}}}}},"UseImplicitAlphaForCompositing":{"BOOL":false},"VertSF":{"Double":1}}},"NormalizedColorA":{"Double":1},"NormalizedColorB":{"Double":0.75000000000000000000},"NormalizedColorG":{"Double":0.25000000000000000000},"NormalizedColorR":{"Double":0.50000000000000000000},"SystemOwnedPlaceholder":{"BOOL":false}}},"Entry1":{"ClassName":"SXMediaPlayerPlayListEntryVisualTitle","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryVisual","Version":2,"Properties":{"AutoFit":{"Int32":2},"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntry","Version":3,"Properties":{"EntryIndex":{"UInt32":1},"GUID":{"GUID":"9319cc00-22f1-40ea-bcf0-3d644974e340"},"NumFrames":{"UInt32":30},"PointIn":{"Double":0},"PointInOrg":{"Double":0},"PointOut":{"Double":1},"RampedSpeed":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"RampedSpeedCachedPointIn":{"Double":0},"RampedSpeedCachedPointOut":{"Double":1},"RampedSpeedTemplateAlternate":{"ClassName":"SXMediaPlayerNormalizedBidirectionalSpeedRamp","Version":2,"Properties":{"HighTemplateWindowNodeIndex":{"Int32":-1},"LowTemplateWindowNodeIndex":{"Int32":-1},"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1}}},"SpeedMultiplier":{"Double":1}}},"TemplateEntryOptionalReplaceIgnoresSpeedRamp":{"BOOL":false},"TemplateRestriction":{"Enum":0},"TemplateSourceIgnoresSpeed":{"BOOL":false}}},"CardinalRotation":{"Int32":0},"FadeInDurationSeconds":{"Double":0},"FadeOutDurationSeconds":{"Double":0},"FrameHeight":{"UInt32":0},"FrameRate":{"UInt32":1001},"FrameScale":{"UInt32":30000},"FrameWidth":{"UInt32":0},"HorzSF":{"Double":1},"NumStreams":{"UInt32":1},"Opacity":{"Double":1},"OriginX":{"Double":0},"OriginY":{"Double":0},"Parallax":{"Double":0},"RampedOpacity":{"ClassName":"SXMediaPlayerNormalizedRamp","Version":1,"Properties":{"RampMap":{"Properties":{}}}},"StartingTimeCode":{"String":""},"StartingTimeCodeBase":{"UInt32":1},"StartingTimeCodeDropFrame":{"BOOL":false},"UseImplicitAlphaForCompositing":{"BOOL":true},"VertSF":{"Double":1}}},"ExplicitColorBackplateColorA":{"Double":1},"ExplicitColorBackplateColorB":{"Double":0},"ExplicitColorBackplateColorG":{"Double":0},"ExplicitColorBackplateColorR":{"Double":0},"FrameHeightBaseline":{"UInt32":0},"FrameWidthBaseline":{"UInt32":0},"RenderExplicitColorBackplate":{"BOOL":false},"StringAttribute":{"ClassName":"SXMediaPlayerStringAttribute","Version":2,"Properties":{"BaselineOffsetMap":{"Properties":{"BaselineOffsetMapValue-1":{"Double":1.10000002384185791016}}},"ColorMap":{"Properties":{"ColorMapValue-1":{"Properties":{"ColorA":{"Double":1},"ColorB":{"Double":1},"ColorG":{"Double":1},"ColorR":{"Double":1}}}}},"DrawDropShadow":{"BOOL":true},"DropShadowBlur":{"Double":0},"DropShadowColor":{"Properties":{"ColorA":{"Double":1},"ColorB":{"Double":0},"ColorG":{"Double":0},"ColorR":{"Double":0}}},"DropShadowOffsetX":{"Double":10},"DropShadowOffsetY":{"Double":10},"DropShadowParallax":{"Double":0},"FontNameMap":{"Properties":{"FontNameMapValue-1":{"String":"@FONT@"}}},"HeightMap":{"Properties":{"HeightMapValue-1":{"Double":12}}},"IndividuallyOutlined":{"BOOL":false},"KerningMap":{"Properties":{"KerningMapValue-1":{"Double":0}}},"OutlineColorMap":{"Properties":{"OutlineColorMapValue-1":{"Properties":{"ColorA":{"Double":1},"ColorB":{"Double":1},"ColorG":{"Double":1},"ColorR":{"Double":1}}}}},"OutlineWidthMap":{"Properties":{"OutlineWidthMapValue-1":{"Double":0}}}}},"TitleName":{"String":""},"TitleString":{"String":"Kavro"}}}}}}}}}}}}}'
printf '%s' "${story//@FONT@/$font}" >"$out/storyboard.json"
python3 - "$out/storyboard.json" "$out/playlist.json" "$out/pairs.json" "$out/sourcebin.json" "$out/background.json" \
  "$out/music.json" "$out/musicbin.json" "$out/music.wav" "$out/titlebin.json" "$out/titleover.json" <<'PY'
import copy, json, sys
story = json.load(open(sys.argv[1]))
json.dump(story["Properties"]["BaseClass"], open(sys.argv[2], "w"))
# A video source bin holding the storyboard's playlist part: its first
# entries become the bin's own, trimmed to the playlist's window.
bin_part = copy.deepcopy(story["Properties"]["BaseClass"])
bin_part["Properties"]["PointIn"]["Double"] = 0.25
bin_part["Properties"]["PointOut"]["Double"] = 0.75
json.dump({"ClassName": "SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin", "Version": 1,
           "Properties": {"BaseClass": bin_part}}, open(sys.argv[4], "w"))
# Both entries of the storyboard's track as attached pairs, the first pair
# joined to the second by dissolves: a transition the fuzzer extracts.
pairs = copy.deepcopy(story)
p = pairs["Properties"]["BaseClass"]["Properties"]
sounds = p["TracksAudible"]["Properties"]["Track0"]["Properties"]["TrackEntries"]["Properties"]
second = copy.deepcopy(sounds["Entry0"])
entry = second["Properties"]["BaseClass"]["Properties"]["BaseClass"]["Properties"]
entry["GUID"]["GUID"] = "0b1a6a34-2f0e-4c55-9d8e-5b8f3a1c7d21"
entry["EntryIndex"]["UInt32"] = 1
entry["NumFrames"]["UInt32"] = 48048
sounds["Entry1"] = second
sounds["Entry0"]["Properties"]["BaseClass"]["Properties"]["Transition"] = {
    "ClassName": "SXMediaPlayerPlayListEntryTransitionAudibleDissolve", "Version": 1,
    "Properties": {"BaseClass": {"ClassName": "SXMediaPlayerPlayListEntryTransition", "Version": 2,
                                 "Properties": {"DurationSeconds": {"Double": 0.5}}}}}
p["AttachmentMap"]["Properties"]["Attachment1"] = {"Properties": {
    "AttachmentMapEntryAudible": {"GUID": "0b1a6a34-2f0e-4c55-9d8e-5b8f3a1c7d21"},
    "AttachmentMapEntryVisual": {"GUID": "9319cc00-22f1-40ea-bcf0-3d644974e340"}}}
json.dump(pairs, open(sys.argv[3], "w"))
# The two silences with their dissolve also on audible track 1, unattached:
# silence against the background, which the fuzzer extracts and resizes.
background = copy.deepcopy(pairs)
b = background["Properties"]["BaseClass"]["Properties"]
track1 = copy.deepcopy(b["TracksAudible"]["Properties"]["Track0"])
for i, e in enumerate(track1["Properties"]["TrackEntries"]["Properties"].values()):
    e["Properties"]["BaseClass"]["Properties"]["BaseClass"]["Properties"]["GUID"]["GUID"] = \
        "4c1d2e3f-0a1b-4c5d-8e9f-00000000000%d" % i
b["TracksAudible"]["Properties"]["Track1"] = track1
json.dump(background, open(sys.argv[5], "w"))
# The music in place of the first silence on audible track 1, keeping its
# dissolve.
music = copy.deepcopy(background)
m = music["Properties"]["BaseClass"]["Properties"]
track1 = m["TracksAudible"]["Properties"]["Track1"]["Properties"]["TrackEntries"]["Properties"]
audible = copy.deepcopy(track1["Entry0"]["Properties"]["BaseClass"])
entry = audible["Properties"]["BaseClass"]["Properties"]
entry["GUID"]["GUID"] = "7d3e9a10-5b2c-4f61-a8e4-2c9b0f6d1e35"
entry["NumFrames"]["UInt32"] = 4000
audible["Properties"]["AudioSampleRate"]["UInt32"] = 8000
entry["PointIn"]["Double"] = 0.1
entry["PointOut"]["Double"] = 0.6
def music_entry(audible):
    return {"ClassName": "SXMediaPlayerPlayListEntryAudibleStandaloneAudio", "Version": 1, "Properties": {
        "BaseClass": {"ClassName": "SXMediaPlayerPlayListEntryAudibleFileBasedAudio", "Version": 1, "Properties": {
            "BaseClass": audible, "FileName": {"String": sys.argv[8]}, "DataFormat": {"UInt32": 0},
            "TrackIndex": {"UInt32": 0}, "NormalizedMasterGain": {"Double": 0.8},
            "PitchCorrectRetimedAudio": {"BOOL": True}}}}}
track1["Entry0"] = music_entry(audible)
json.dump(music, open(sys.argv[6], "w"))
# A music source bin: a playlist part holding that music alone on audible
# track 0, untrimmed, with the trim window as the playlist's points.
bin_part = copy.deepcopy(story["Properties"]["BaseClass"])
q = bin_part["Properties"]
q["PointIn"]["Double"] = 0.1
q["PointOut"]["Double"] = 0.6
q["AttachmentMap"] = {"Properties": {}}
q["TracksVisual"] = {"Properties": {}}
whole = copy.deepcopy(audible)
whole["Properties"].pop("Transition", None)
whole["Properties"]["BaseClass"]["Properties"]["PointIn"]["Double"] = 0
whole["Properties"]["BaseClass"]["Properties"]["PointOut"]["Double"] = 1
q["TracksAudible"] = {"Properties": {"Track0": {"Properties": {"TrackEntries": {"Properties": {
    "Entry0": music_entry(whole)}}}}}}
json.dump({"ClassName": "SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin",
           "Version": 1, "Properties": {"BaseClass": bin_part}}, open(sys.argv[7], "w"))
# A title source bin: its playlist part holds the title alone, shown for
# 300 frames, the title's 30 of them the window.
visual = story["Properties"]["BaseClass"]["Properties"]["TracksVisual"]["Properties"]["Track0"]["Properties"]
title_part = copy.deepcopy(story["Properties"]["BaseClass"])
t = title_part["Properties"]
t["TracksVisual"]["Properties"]["Track0"]["Properties"]["TrackEntries"]["Properties"] = {
    "Entry0": copy.deepcopy(visual["TrackEntries"]["Properties"]["Entry1"])}
shown = t["TracksVisual"]["Properties"]["Track0"]["Properties"]["TrackEntries"]["Properties"]["Entry0"]
shown["Properties"]["BaseClass"]["Properties"]["BaseClass"]["Properties"]["NumFrames"]["UInt32"] = 300
shown["Properties"]["BaseClass"]["Properties"]["BaseClass"]["Properties"]["EntryIndex"]["UInt32"] = 0
t["TracksAudible"] = {"Properties": {}}
t["AttachmentMap"] = {"Properties": {}}
t["PointOut"]["Double"] = 0.1
json.dump({"ClassName": "SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin",
           "Version": 1, "Properties": {"BaseClass": title_part}}, open(sys.argv[9], "w"))
# The pairs with visual track 1: a placeholder, the title, a placeholder.
over = copy.deepcopy(pairs)
o = over["Properties"]["BaseClass"]["Properties"]
entries = o["TracksVisual"]["Properties"]["Track0"]["Properties"]["TrackEntries"]["Properties"]
def placeholder(index, frames, guid):
    e = copy.deepcopy(entries["Entry0"])
    e["Properties"]["SystemOwnedPlaceholder"]["BOOL"] = True
    e["Properties"]["NormalizedColorA"]["Double"] = 0
    base = e["Properties"]["BaseClass"]["Properties"]
    del base["Transition"]
    base["Opacity"]["Double"] = 0
    base["BaseClass"]["Properties"]["NumFrames"]["UInt32"] = frames
    base["BaseClass"]["Properties"]["EntryIndex"]["UInt32"] = index
    base["BaseClass"]["Properties"]["GUID"]["GUID"] = guid
    return e
title = copy.deepcopy(entries["Entry1"])
title["Properties"]["BaseClass"]["Properties"]["BaseClass"]["Properties"]["GUID"]["GUID"] = \
    "7d2c9e10-5b3a-4f6e-9c8d-1a2b3c4d5e6f"
o["TracksVisual"]["Properties"]["Track1"] = {"Properties": {"TrackEntries": {"Properties": {
    "Entry0": placeholder(0, 8, "7d2c9e10-5b3a-4f6e-9c8d-000000000001"),
    "Entry1": title,
    "Entry2": placeholder(2, 20, "7d2c9e10-5b3a-4f6e-9c8d-000000000002")}}}}
json.dump(over, open(sys.argv[10], "w"))
PY
