// KavroPlayerPlaylist: the playlist document a page hands to the player
// facade, built in memory behind a cursor (current video track, audio track,
// entry and effect record). Every update addresses the current track and
// entry, so callers fill an entry right after adding it. The writer never
// talks to the native side: callers pass json() or data() on.
KavroApp.createClass("base", "KavroPlayerPlaylist", function (TKA) {
    "use strict";

    function copy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
    }

    var has = TKA.has;

    function truthy(value) {
        return value === true || value === "true";
    }

    // Positions are kept to three decimals; the rounding first drops the
    // binary noise of the sums (1.001 * 1000 is 1000.9999999999999).
    function millis(seconds) {
        return Math.round(seconds * 1e9) / 1e6;
    }
    function ceil3(seconds) {
        return Math.ceil(millis(seconds)) / 1000;
    }
    function floor3(seconds) {
        return Math.floor(millis(seconds)) / 1000;
    }

    function trunc(value) {
        return value < 0 ? Math.ceil(value) : Math.floor(value);
    }

    function node(gain, position) {
        return {node_gain_factor: gain, node_position_seconds: position, version: 1};
    }

    function defaultTelemetryEntry() {
        return {version: 1, template_name: "Zeph5_Template_Imperial", files: [], enabled: "false"};
    }

    function defaultEffects() {
        return {
            version: 1,
            type: "kavro_metadata_2",
            fxorder: ["geometry", "color_lut"],
            camera: {spherical: 0, srcLens: "zeph4", lensKavro: "zeph4"},
            geometry: {fx: "geometry", enable: 0, rotation: 0.0, vertical: 0.0, horizontal: 0.0, zoom: 1.0},
            color_lut: {fx: "lut", enable: 0, lutName: "vantel", gamma: 1.0}
        };
    }

    function defaultDimension() {
        return {keyTimeUnits: "seconds", interpolator: "linear", basis: "playlist_relative", keys: [0, 9],
                values: [0, 0]};
    }

    // The engine turns the other way from the page.
    var kEngineTurn = {ninety_degrees: "two_hundred_seventy_degrees", two_hundred_seventy_degrees: "ninety_degrees"};

    // The pan offsets of the pan-and-zoom effect for one number.
    function driftPair(s) {
        switch (trunc(Number(s)) % 4) {
            case 0: return [0, 0.09];
            case 1: return [0.09, 0];
            case 2: return [-0.09, 0];
            case 3: return [0, -0.09];
            default: return [0.09, 0];
        }
    }

    // The size and rate rules shared by the export and playback presets.
    function applySizeAndRate(preset, data) {
        if (has(data, "width")) {
            var w = Number(data.width), h = Number(data.height);
            if (w * 3 === h * 4 && h > 2304) {
                preset.width = 3072;
                preset.height = 2304;
            } else if (w * 9 === h * 16 && h > 2304) {
                preset.width = 4096;
                preset.height = 2304;
            } else {
                if (has(data, "height")) preset.height = data.height;
                preset.width = data.width;
            }
        }
        if (has(data, "frame_rate")) preset.frame_rate = data.frame_rate;
        if (has(data, "frame_scale")) preset.frame_scale = data.frame_scale;
        if ((data.type === "burst" || data.type === "timelapse") && Number(data.clip_duration) < 5) {
            preset.frame_rate = 1001;
            preset.frame_scale = 30000;
        }
    }

    function ramp(entry) {
        return entry && entry.channel_mapped_ramped_audio_gain && entry.channel_mapped_ramped_audio_gain.channels &&
               entry.channel_mapped_ramped_audio_gain.channels["0"] || [];
    }

    function writeRamp(entry, nodes) {
        entry.channel_mapped_ramped_audio_gain = {channels: {"0": copy(nodes), "1": copy(nodes)}, version: 1};
    }

    var Writer = TKA.KavroObject.extend({
        init: function () {
            this.initialize();
        },

        // A fresh document and cursor.
        initialize: function () {
            this._cursor = {track: -1, audio: -1, entry: -1, effect: -1};
            this._doc = {
                version: 1,
                playlist_interpretation_method: "template_edl_user",
                playlist: {
                    version: 1,
                    template_lock_state: "off",
                    playhead_location_normalized: 0.0,
                    background_color_normalized: [0, 0, 0, 1],
                    video_tracks: {},
                    audio_tracks: {}
                },
                export_preset: {},
                export_file_path: "./output.mp4"
            };
        },

        getDefaultEffects: defaultEffects,
        getDefaultDimension: defaultDimension,
        interpolateAudioRamp: function (previous, offset, duration, gain, angle) {
            if (!previous || !previous.length)
                return [node(gain, ceil3(offset)), node(gain, floor3(offset + duration))];
            var last = previous[previous.length - 1];
            var pg = last.node_gain_factor, pp = last.node_position_seconds;
            var h = (gain - pg) / 2;
            var dp = Math.max(Math.abs(h) * Math.tan(angle * Math.PI / 180), 0.001);
            return copy(previous.slice(0, -1)).concat([
                node(pg, floor3(pp - dp)), node(pg + h, floor3(pp)), node(pg + h, ceil3(offset)),
                node(gain, ceil3(offset + dp)), node(gain, floor3(offset + duration))
            ]);
        },

        _track: function () {
            return this._doc.playlist.video_tracks[String(this._cursor.track)];
        },
        _entry: function () {
            var track = this._track();
            return track ? track.entries[this._cursor.entry] : undefined;
        },
        _effectRecord: function () {
            var entry = this._entry();
            if (!entry) return undefined;
            if (this._cursor.effect < 0 || !entry.effects[this._cursor.effect]) {
                entry.effects.push(defaultEffects());
                this._cursor.effect = entry.effects.length - 1;
            }
            return entry.effects[this._cursor.effect];
        },
        _addEntry: function (entry) {
            var track = this._track();
            if (!track) return -1;
            track.entries.push(entry);
            this._cursor.entry = track.entries.length - 1;
            this._cursor.effect = -1;
            return this._cursor.entry;
        },

        addVideoTrack: function () {
            var tracks = this._doc.playlist.video_tracks;
            var number = Object.keys(tracks).length;
            tracks[String(number)] = {version: 1, has_attached_audio_track: "true", entries: []};
            this._cursor.track = number;
            this._cursor.entry = -1;
            this._cursor.effect = -1;
            return number;
        },

        addVideoTrackEntry: function () {
            return this._addEntry({
                version: 1,
                type: "",
                file_path: "",
                point_in_seconds: 0,
                playback_duration_seconds: 0,
                terminal_point_edge_behavior: "clip",
                mute_audio: "false",
                inject_silence: "false",
                effects: [],
                cardinal_rotation: "none",
                telemetry_entry: defaultTelemetryEntry()
            });
        },

        addPhotoTrackEntry: function (file_path, duration) {
            return this._addEntry({
                version: 1,
                type: "still_image_set",
                file_path_sequence_explicit: [file_path],
                frame_duration_seconds: duration,
                playback_duration_seconds: duration,
                point_in_seconds_source: 0,
                inject_silence: "true",
                terminal_point_edge_behavior: "clamp_absolute",
                fade_in_duration_seconds: 0,
                fade_out_duration_seconds: 0,
                effects: []
            });
        },

        addAudioTrack: function () {
            var tracks = this._doc.playlist.audio_tracks;
            var number = Object.keys(tracks).length;
            tracks[String(number)] = {version: 1, entries: []};
            this._cursor.audio = number;
            return number;
        },

        addAudioTrackEntry: function (filePath, duration, point_in) {
            var track = this._doc.playlist.audio_tracks[String(this._cursor.audio)];
            if (!track) return;
            track.entries.push({
                version: 1,
                type: "standalone_audio",
                file_path: filePath,
                point_in_seconds: point_in || 0,
                playback_duration_seconds: duration,
                terminal_point_edge_behavior: "clip"
            });
        },

        updateVideoTrackEntry: function (data) {
            var entry = this._entry();
            if (!entry || !data) return;
            if (has(data, "path")) {
                if (!has(data, "type")) data.type = "video";
                if (data.type === "video") {
                    delete entry.file_path_sequence_implicit;
                    delete entry.frame_rate_precise;
                    delete entry.frame_scale_precise;
                    entry.type = "video";
                    entry.file_path = data.path;
                    entry.inject_silence = "false";
                    if (!entry.telemetry_entry) entry.telemetry_entry = defaultTelemetryEntry();
                    var telemetry = entry.telemetry_entry;
                    telemetry.enabled = "false";
                    if (!Array.isArray(telemetry.files)) telemetry.files = [];
                    telemetry.files[0] = {version: 1, file_name: data.path, file_offset_seconds: 0};
                    if (truthy(data.telemetry_enabled)) telemetry.enabled = "true";
                } else if (data.type === "timelapse" || data.type === "burst") {
                    delete entry.file_path;
                    entry.type = "still_image_set";
                    entry.file_path_sequence_implicit = {version: 1, initial_file_path: data.path,
                                                         number_of_files_in_sequence: data.item_count};
                    entry.frame_rate_precise = data.frame_rate;
                    entry.frame_scale_precise = data.frame_scale;
                    entry.inject_silence = "true";
                }
            }
            if (has(data, "point_in")) entry.point_in_seconds = data.point_in;
            if (has(data, "duration")) entry.playback_duration_seconds = data.duration;
            if (has(data, "vantel")) this._effectRecord().color_lut.enable = data.vantel ? 1 : 0;
            if (has(data, "spherical")) {
                var record = this._effectRecord();
                record.camera.spherical = data.spherical ? 1 : 0;
                record.geometry.enable = data.spherical ? 1 : 0;
            }
            if (has(data, "vertical_geometry")) this._effectRecord().geometry.vertical = data.vertical_geometry;
            if (has(data, "horizontal_geometry")) this._effectRecord().geometry.horizontal = data.horizontal_geometry;
            if (has(data, "rotation")) {
                var rotation = data.rotation || "none";
                if (kEngineTurn[rotation]) {
                    entry.auto_fit = "letter_or_pillar_box";
                    rotation = kEngineTurn[rotation];
                }
                entry.cardinal_rotation = rotation;
            }
            if (has(data, "mute_audio")) entry.mute_audio = truthy(data.mute_audio) ? "true" : "false";
            if (has(data, "inject_silence")) entry.inject_silence = data.inject_silence;
            if (has(data, "terminal_point_edge_behavior"))
                entry.terminal_point_edge_behavior = data.terminal_point_edge_behavior;
            if (has(data, "audio_mix")) {
                this._rampVideoEntry(data.audio_mix || {});
                this._rampMusic(data.audio_mix || {});
            }
            if (data.effects && typeof data.effects === "object") {
                var self = this;
                Object.keys(data.effects).forEach(function (key) {
                    self.addEffectToVideoTrackEntry(key, data.effects[key]);
                });
            }
        },

        // The current entry's sound cross-faded from the entry before it.
        _rampVideoEntry: function (mix) {
            var entry = this._entry();
            var previous = this._cursor.entry > 0 ? this._track().entries[this._cursor.entry - 1] : undefined;
            var before = ramp(previous);
            var l = before.length;
            var gain = (has(mix, "source") ? mix.source : 0) * (has(mix, "volume") ? mix.volume : 1);
            var nodes = this.interpolateAudioRamp(before, this.getCurrentVideoTrackOffset(),
                                                  this.getCurrentVideoTrackDuration(), gain, 45);
            if (previous && l > 0) {
                var channels = previous.channel_mapped_ramped_audio_gain.channels;
                ["0", "1"].forEach(function (c) {
                    if (!Array.isArray(channels[c])) channels[c] = copy(before);
                    channels[c] = channels[c].slice(0, -1).concat(copy([nodes[l - 1], nodes[l]]));
                });
            }
            writeRamp(entry, l > 0 ? nodes.slice(l + 1) : nodes);
        },

        // The music under the current entry, cross-faded from the music
        // under the entries before it.
        _rampMusic: function (mix) {
            var track = this._doc.playlist.audio_tracks[String(this._cursor.audio)];
            var music = track && track.entries[0];
            if (!music) return;
            var gain = (has(mix, "music") ? mix.music : 1) * (has(mix, "volume") ? mix.volume : 1);
            writeRamp(music, this.interpolateAudioRamp(ramp(music), this.getTotalVideoDuration(),
                                                       this.getCurrentVideoTrackDuration(), gain, 45));
        },

        addEffectToVideoTrackEntry: function (key, value) {
            var record = this._effectRecord();
            if (!record) return -1;
            var at = record.fxorder.indexOf(key);
            if (at >= 0) record.fxorder.splice(at, 1);
            if (key !== "camera") record.fxorder.push(key);
            record[key] = value;
            return this._cursor.effect;
        },

        // The slow pan and zoom over a photo, its direction chosen by seed.
        addPandriftEffectToTrackEntry: function (seed) {
            var entry = this._entry();
            if (!entry) return -1;
            var d = entry.playback_duration_seconds;
            var m = trunc(Number(seed)) % 4;
            var s = Number(seed);
            var pairs = m === 0 ? [driftPair(s), driftPair(2 * s)]
                      : m === 1 ? [driftPair(3 * s), driftPair(s)]
                      : m === 2 ? [driftPair(s), driftPair(5 * s)]
                      : [driftPair(6 * s), driftPair(s)];
            function dimension(values) {
                var dim = defaultDimension();
                dim.keys = [0, d];
                dim.values = values;
                return dim;
            }
            return this.addEffectToVideoTrackEntry("pandrift", {
                enable: 1,
                fx: "geometry",
                rotation: 0,
                zoom: dimension([1.2, 1.2]),
                vertical: dimension(pairs[0]),
                horizontal: dimension(pairs[1])
            });
        },

        updateTelemetryTrackEntry: function (telemetry) {
            var entry = this._entry();
            if (entry && telemetry !== undefined && telemetry !== null) entry.telemetry_entry = telemetry;
        },

        getTelemetryTrackEntry: function () {
            var entry = this._entry();
            return entry ? entry.telemetry_entry : undefined;
        },

        addExportPreset: function (data) {
            data = data || {};
            var preset = {
                version: 1,
                height: 720,
                width: 1280,
                frame_rate: 1001,
                frame_scale: 60000,
                audio_sample_rate: 48000,
                export_format: "mp4",
                quality: "export",
                export_format_properties: {version: 1, video_bit_rate: 15000000, gop_size: 30,
                                           encoding_pixel_format: "yuv_420p", encoding_preset_video: "very_fast",
                                           audio_bit_rate: 192000},
                enable_telemetry_rendering: "true",
                enable_ffmpeg_mp4_file_duration_patch: "true",
                kil_runmode: "cpu"
            };
            applySizeAndRate(preset, data);
            if (has(data, "current_date")) preset.current_date = data.current_date;
            if (has(data, "video_bit_rate") && data.video_bit_rate !== 0 && data.video_bit_rate !== "" &&
                data.video_bit_rate !== null)
                preset.export_format_properties.video_bit_rate = data.video_bit_rate;
            if (has(data, "audio_sample_rate")) preset.audio_sample_rate = data.audio_sample_rate;
            if (has(data, "export_file_path")) this._doc.export_file_path = data.export_file_path;
            this._doc.export_preset = preset;
        },

        addFrameExportPreset: function (data) {
            data = data || {};
            this._doc.export_preset = {
                version: 1,
                height: data.height,
                width: data.width,
                frame_rate: data.frame_rate,
                frame_scale: data.frame_scale,
                point_in_normalized: data.point_in_normalized,
                audio_sample_rate: 48000,
                export_format: "single_jpeg",
                quality: "export",
                enable_telemetry_rendering: "true",
                enable_ffmpeg_mp4_file_duration_patch: "false",
                kil_runmode: "cpu"
            };
            ["point_in_frame_index", "source_frame_rate", "source_frame_scale"].forEach(function (key) {
                if (has(data, key)) this._doc.export_preset[key] = data[key];
            }, this);
        },

        addPlaybackPreset: function (data) {
            var preset = {version: 1, frame_rate: 1001, frame_scale: 60000, audio_sample_rate: 48000};
            applySizeAndRate(preset, data || {});
            this._doc.playback_preset = preset;
        },

        effects: function () {
            var entry = this._entry();
            var record = entry && this._cursor.effect >= 0 ? entry.effects[this._cursor.effect] : undefined;
            return record || defaultEffects();
        },

        currentIndices: function () {
            return this._cursor;
        },

        getCurrentVideoTrackOffset: function () {
            var entry = this._entry();
            return entry && entry.point_in_seconds !== undefined ? entry.point_in_seconds : 0;
        },

        getCurrentVideoTrackDuration: function () {
            var entry = this._entry();
            return entry && entry.playback_duration_seconds !== undefined ? entry.playback_duration_seconds : 0;
        },

        // Where the current last entry of track "0" starts.
        getTotalVideoDuration: function () {
            var track = this._doc.playlist.video_tracks["0"];
            if (!track) return 0;
            var total = 0;
            for (var i = 0; i < track.entries.length - 1; ++i) total += track.entries[i].playback_duration_seconds || 0;
            return total;
        },

        json: function () {
            return JSON.stringify(this._doc);
        },

        data: function () {
            return this._doc;
        },

        clone: function () {
            var other = new Writer();
            other._doc = copy(this._doc);
            other._cursor = copy(this._cursor);
            return other;
        }
    });
    return Writer;
});
