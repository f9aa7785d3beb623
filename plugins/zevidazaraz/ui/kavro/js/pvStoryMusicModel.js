// KavroStoryMusicModel: the story's music. It asks "KavroMusicService" for
// the song catalog on every show, keeps the song templates (a song with one
// track per story length, each track with its marks and beat grid), picks
// the track of the chosen length, keeps the user's recently used songs in
// local storage, filters the catalog by genre or vibe, asks for waveforms
// and follows song downloads.
//
// Texts from the music service that do not parse are logged and skipped:
// a catalog item whose "song_blob" fails is fetched as a template instead.
KavroApp.createClass("child", "KavroStoryMusicModel", function (TKA) {
    var Base = TKA.KavroModel;
    var HISTORY_KEY = "recently_used_track_ids";
    var DEFAULT_LENGTHS = [8, 15, 30, 45, 60, 90];
    // A grid longer than this is not a song's: the page would stall on it.
    var MAX_BEATS = 100000;

    var has = TKA.has;

    function constants() {
        var k = {};
        [TKA._k, TKA.KavroStoryConstants].forEach(function (source) {
            if (!source) return;
            Object.keys(source).forEach(function (key) { k[key] = source[key]; });
        });
        return k;
    }

    // The parsed text, or null (logged with the context) when it does not
    // parse. Objects pass as they are.
    function parse(text, context) {
        return TKA.parseJson(text, function (reason) { console.error("KavroStoryMusicModel: " + context + " " + reason); });
    }

    function lengthsOf(k) {
        return Array.isArray(k.MUSIC_DURATIONS) && k.MUSIC_DURATIONS.length ? k.MUSIC_DURATIONS : DEFAULT_LENGTHS;
    }

    // The story length nearest to seconds; a tie goes to the shorter.
    function nearestLength(seconds, lengths) {
        var value = Number(seconds);
        var best = lengths[0];
        for (var i = 1; i < lengths.length; ++i) {
            if (Math.abs(lengths[i] - value) < Math.abs(best - value)) best = lengths[i];
        }
        return best;
    }

    // Beats from offset every 60 / bpm seconds up to and including the
    // first at or after the end; empty unless bpm is a positive number.
    function beatGrid(bpm, offset, end) {
        var tempo = Number(bpm);
        var start = Number(offset);
        var last = Number(end);
        if (!(tempo > 0) || !isFinite(tempo) || !isFinite(start) || !isFinite(last)) return [];
        var period = 60 / tempo;
        if (!(period > 0) || (last - start) / period > MAX_BEATS) return [];
        var beats = [];
        for (var i = 0; i <= MAX_BEATS + 1; ++i) {
            var beat = start + i * period;
            beats.push(beat);
            if (beat >= last) break;
        }
        return beats;
    }

    var Model = Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            var k = this._k = constants();
            this._lengths = lengthsOf(k);
            this._catalog = {};
            this._catalogIds = [];
            this._templates = {};
            this._contexts = {};
            // Template requests sent and not answered yet, by id: a song
            // asked for again before its answer (two catalogs in a row) is
            // answered twice, and only the first answer takes the flags.
            this._pending = {};
            this._selectedCatalogId = false;
            this._songData = false;
            this._track = false;
            this._history = [];
            this._defaultId = undefined;
            var self = this;
            this._getters = {
                getCatalogIds: function () { return self._catalogIds; },
                getCatalogItem: function (id) { return self._catalog[String(id)]; },
                getCurrentSongMetadata: function () { return self._songData; },
                getCurrentTrack: function () { return self._track; },
                getRecentlyUsedTrackIds: function () { return self._history; },
                getWaveformData: function (request) { return self.requestWaveform(request); },
                getTrackBeatInfo: function () { return self.beatInfo(); },
                getBeatLocations: function () { return self.beatLocations(); }
            };
            this.connectServices();
            this.subscribe(k.SELECT_TRACK, this.requestTemplate);
            this.subscribe(k.SELECT_TAG, this.onSelectTag);
            this.subscribe(k.CHANGE_DURATION, this.onChangeDuration);
            this.subscribe(k.SAVE, function () {
                this._history = [];
                this.saveHistory();
                this.publishGetters();
            });
            this.subscribe(k.RESET, this.onReset);
            this.systemReady("KavroStoryMusicModel");
        },

        Music: function () { return window.KavroMusicService || null; },

        connectServices: function () {
            var music = this.Music();
            this.connectSignal(music, "MusicCatalogResponse", this.onCatalog);
            this.connectSignal(music, "SongTemplateResponse", this.onTemplate);
            this.connectSignal(music, "WaveformDataResponse", this.onWaveform);
            this.connectSignal(music, "UpdateSongInfo", this.onSongInfo);
            this.connectSignal(music, "DownloadingSong", this.onDownloading);
            this.connectSignal(this.Plugin(), "onPluginShow", function () {
                var service = this.Music();
                if (service) service.MusicCatalogRequest();
            });
        },

        // The story state's operation, when the state offers it.
        state: function (name) {
            var s = TKA.KavroStoryState;
            if (!s || typeof s[name] !== "function") return undefined;
            return s[name].apply(s, Array.prototype.slice.call(arguments, 1));
        },

        publishGetters: function () { TKA.publish(this._k.MUSIC_READY, this._getters); },

        // --- History ------------------------------------------------------------------

        loadHistory: function () {
            var settings = this.Settings();
            var text = settings && typeof settings.localStorage_getItem === "function"
                ? settings.localStorage_getItem(HISTORY_KEY) : "";
            this._history = typeof text === "string" && text ? text.split(",") : [];
        },

        saveHistory: function () {
            var settings = this.Settings();
            if (settings && typeof settings.localStorage_setItem === "function")
                settings.localStorage_setItem(HISTORY_KEY, this._history.join(","));
        },

        // --- Catalog ------------------------------------------------------------------

        onCatalog: function (text) {
            var catalog = parse(text, "catalog");
            if (!catalog || typeof catalog !== "object") return;
            var list = Array.isArray(catalog.templates) ? catalog.templates : [];
            var items = list.filter(function (item) { return item && typeof item === "object"; });
            items.sort(function (a, b) {
                var x = String(a.title === undefined ? "" : a.title);
                var y = String(b.title === undefined ? "" : b.title);
                return x < y ? -1 : x > y ? 1 : 0;
            });
            for (var d = 0; d < items.length; ++d) {
                if (items[d].default === true) {
                    items.unshift(items.splice(d, 1)[0]);
                    break;
                }
            }
            var savedGuid = this.state("getSelectedSongGuid");
            var toLoad;
            var self = this;
            items.forEach(function (item) {
                if (item.active !== true) return;
                var key = String(item.id);
                if (!has(self._catalog, key)) {
                    self._catalogIds.push(item.id);
                    self._catalog[key] = item;
                }
                if (item.default === true) {
                    self._defaultId = item.id;
                    self.state("setDefaultSong", item.id, item.song_guid);
                }
                if (savedGuid !== undefined && item.song_guid !== undefined && item.song_guid === savedGuid)
                    toLoad = item.id;
                if (item.song_blob !== undefined && item.song_blob !== null && item.song_blob !== "") {
                    var data = parse(item.song_blob, "song_blob of " + key);
                    if (data && typeof data === "object")
                        self._templates[key] = {
                            song_id: item.id,
                            song_file_path: item.song_file_path,
                            song_data: data
                        };
                }
            });
            if (toLoad === undefined) toLoad = this._defaultId;
            this.loadHistory();
            this.publishGetters();
            if (toLoad === undefined) {
                console.error("ERROR: NO SONG TO LOAD!");
                return;
            }
            this.requestTemplate({catalog_id: toLoad, add_to_video: true, is_active: false});
        },

        // --- Templates ----------------------------------------------------------------

        requestTemplate: function (request) {
            if (!request || (request.catalog_id === undefined && !request.cancel)) return;
            var id = request.cancel ? this.state("getSelectedSongId") : request.catalog_id;
            if (!request.cancel) this._selectedCatalogId = id;
            var key = String(id);
            if (has(this._templates, key)) {
                this.publishTemplate(this._templates[key], request.add_to_video, request.is_active, request.cancel);
            } else {
                this._contexts[key] = {
                    add_to_video: request.add_to_video, is_active: request.is_active, cancel: request.cancel
                };
                var music = this.Music();
                if (music) {
                    this._pending[key] = (this._pending[key] || 0) + 1;
                    music.SongTemplateRequest(key);
                }
            }
            if (request.add_to_video && request.from_click && this._history.indexOf(key) < 0) {
                this._history.push(key);
                this.saveHistory();
                this.publishGetters();
            }
        },

        onTemplate: function (text) {
            var answer = parse(text, "template answer");
            if (!answer || typeof answer !== "object" || answer.song_id === undefined) {
                console.error("Error new song template: no song in the answer");
                return;
            }
            var key = String(answer.song_id);
            if (!this._pending[key]) {
                console.error("Error new song template: song " + key + " was not asked for");
                return;
            }
            this._pending[key] -= 1;
            var data = parse(answer.song_data, "song_data of " + answer.song_id);
            if (!data || typeof data !== "object") {
                console.error("Error new song template: unreadable song data");
                return;
            }
            var template = {song_id: answer.song_id, song_file_path: answer.song_file_path, song_data: data};
            this._templates[key] = template;
            // A repeated request's answer: the first one published.
            if (!has(this._contexts, key)) return;
            var context = this._contexts[key];
            delete this._contexts[key];
            this.publishTemplate(template, context.add_to_video, context.is_active, context.cancel);
        },

        // The track of the length d: the first whose duration matches it,
        // else the one of the nearest length (a tie to the shorter).
        trackFor: function (tracks, d) {
            var lengths = this._lengths;
            var list = Array.isArray(tracks) ? tracks.filter(function (t) { return t && typeof t === "object"; }) : [];
            for (var i = 0; i < list.length; ++i)
                if (nearestLength(list[i].duration_seconds, lengths) === d) return list[i];
            var best = null;
            list.forEach(function (t) {
                var length = nearestLength(t.duration_seconds, lengths);
                if (!best) {
                    best = t;
                    return;
                }
                var was = nearestLength(best.duration_seconds, lengths);
                var gap = Math.abs(length - d);
                var bestGap = Math.abs(was - d);
                if (gap < bestGap || (gap === bestGap && length < was)) best = t;
            });
            return best;
        },

        publishTemplate: function (template, addToVideo, isActive, cancel) {
            var data = template.song_data;
            this._songData = data;
            var d = nearestLength(this.state("getSelectedDuration"), this._lengths);
            if (addToVideo) {
                // The catalog's id, not the text the template answer carries.
                var item = this._catalog[String(template.song_id)];
                this.state("setSelectedSongId", item ? item.id : template.song_id);
                this.state("setSelectedSongGuid", item ? item.song_guid : undefined);
            }
            var track = this.trackFor(data && data.tracks, d);
            if (track) {
                track.file_path = template.song_file_path;
                track.beats_per_minute = data.beats_per_minute;
            }
            this._track = track || false;
            TKA.publish(this._k.CHANGE_TRACK, {
                is_active: isActive,
                add_to_video: addToVideo,
                song_id: addToVideo || cancel ? this.state("getSelectedSongId") : this._selectedCatalogId
            });
        },

        onChangeDuration: function (data) {
            if (!data || data.duration === undefined) return;
            this.state("setSelectedDuration", data.duration);
            var selected = this.state("getSelectedSongId");
            var key = String(selected !== undefined && selected !== false ? selected : this._selectedCatalogId);
            if (has(this._templates, key)) this.publishTemplate(this._templates[key]);
        },

        onReset: function (data) {
            if (!data || data.confirmed !== true || data.storyboard_only) return;
            var id = this._defaultId !== undefined ? this._defaultId : this.state("getDefaultSongId");
            if (id === undefined || id === false) return;
            this.requestTemplate({catalog_id: id, add_to_video: true});
        },

        // --- Filter -------------------------------------------------------------------

        onSelectTag: function (data) {
            if (!data || data.tag === undefined) return;
            var tag = data.tag;
            var self = this;
            var ids = this._catalogIds.filter(function (id) {
                var item = self._catalog[String(id)];
                return item.genre === tag || (Array.isArray(item.vibes) && item.vibes.indexOf(tag) >= 0);
            });
            TKA.publish(this._k.SELECT_TAG, {filtered_track_ids: ids, filtered_by_tag: tag});
        },

        // --- Beats --------------------------------------------------------------------

        beatInfo: function () {
            var track = this._track || {};
            var precise = track.beat_description_precise;
            var tempo = precise && precise.beats_per_minute;
            if (tempo && typeof tempo === "object")
                return {bpm: tempo.beats_per_minute_precise, offset: tempo.initial_beat_offset_seconds};
            return {bpm: track.beats_per_minute, offset: 0};
        },

        beatLocations: function () {
            var info = this.beatInfo();
            return beatGrid(info.bpm, info.offset, (this._track || {}).duration_seconds);
        },

        // --- Waveforms ----------------------------------------------------------------

        requestWaveform: function (request) {
            var music = this.Music();
            if (!music || !request) return;
            var text = function (value) { return value === undefined || value === null ? "" : String(value); };
            music.WaveformDataRequest(text(request.song_id), text(request.duration), text(request.sample_size),
                                      text(request.offset_start), text(request.offset_duration));
        },

        onWaveform: function (text) {
            var answer = parse(text, "waveform answer");
            var data = answer && typeof answer === "object" ? answer.waveform_data : undefined;
            if (!data) {
                console.warn("WARNING! Cannot update waveform without waveform data");
                return;
            }
            var parsed = parse(data, "waveform data");
            if (parsed === null) {
                console.warn("WARNING! Cannot update waveform without waveform data");
                return;
            }
            answer.waveform_data = parsed;
            TKA.publish(this._k.UPDATE_WAVEFORM, answer);
        },

        // --- Song downloads -----------------------------------------------------------

        onDownloading: function (text) {
            var answer = parse(text, "downloading song");
            if (!answer || typeof answer !== "object") return;
            var item = this._catalog[String(answer.song_id)];
            if (item) item.download_state = this._k.MUSIC ? this._k.MUSIC.DOWNLOADING : 1;
            TKA.publish(this._k.UPDATE_SONG, answer);
        },

        onSongInfo: function (text) {
            var answer = parse(text, "song update");
            if (!answer || typeof answer !== "object" || answer.song_info === undefined) return;
            var info = parse(answer.song_info, "song_info of " + answer.song_id);
            if (!info || typeof info !== "object") return;
            if (typeof info.song_blob === "string" && info.song_blob) {
                var blob = parse(info.song_blob, "song_blob of " + answer.song_id);
                if (blob !== null) info.song_blob = blob;
            }
            var key = String(answer.song_id);
            info.download_state = this._k.MUSIC ? this._k.MUSIC.DOWNLOADED : 2;
            if (has(this._catalog, key)) this._catalog[key] = info;
            TKA.publish(this._k.UPDATE_SONG, answer);
        }
    });
    Model.nearestLength = nearestLength;
    Model.beatGrid = beatGrid;
    return Model;
});
