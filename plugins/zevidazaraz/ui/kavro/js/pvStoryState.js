// KavroStoryState: the page-wide store of the story document (the sources,
// the moments of each source, the storyboard order, the song, the length
// and the outro), kept as JSON text under "zevidazaraz_state" in the
// settings object's local storage. It is one object, loaded once when the
// namespace is populated and written back after every change, so that the
// story is there again the next time the storyteller opens, until the user
// starts over.
//
// It follows the page's moment and source topics itself: ADD_MOMENT
// (recorded only once the story is restored), REMOVE_MOMENT, REMOVE_ITEM and
// RESET (both only when confirmed).
KavroApp.createClass("base", "KavroStoryState", function (TKA) {
    var KEY = "zevidazaraz_state";
    var DEFAULT_DURATION = 30;
    var DEFAULT_OUTRO_ID = 0;

    function isObject(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }
    function isNumber(v) { return typeof v === "number" && isFinite(v); }
    function isText(v) { return typeof v === "string"; }

    // Each member: its default and what a stored value must be. A value
    // that is missing or false takes the default without a word; one of
    // another kind takes it with a log line.
    var MEMBERS = {
        source_kumis: {value: function () { return []; }, valid: Array.isArray},
        item_moment_map: {value: function () { return {}; }, valid: isObject},
        moment_order: {value: function () { return []; }, valid: Array.isArray},
        selected_duration: {value: function () { return DEFAULT_DURATION; },
                            valid: function (v) { return isNumber(v) && v > 0; }},
        selected_song_id: {value: function () { return false; },
                           valid: function (v) { return isNumber(v) || isText(v); }},
        selected_song_guid: {valid: isText},
        selected_outro_id: {value: function () { return DEFAULT_OUTRO_ID; }, valid: isNumber},
        selected_outro_duration: {value: function () { return 0; }, valid: isNumber},
        selected_outro_filepath: {value: function () { return null; },
                                  valid: function (v) { return v === null || isText(v); }},
        selected_outro_banner: {valid: isText}
    };

    function storage() {
        var settings = TKA.Settings();
        return settings && typeof settings.localStorage_getItem === "function" ? settings : null;
    }

    // The stored document with every member checked; a text that does not
    // parse gives the defaults.
    function parse(text) {
        var stored = {};
        if (typeof text === "string" && text !== "") {
            stored = TKA.parseJsonObject(text, function (reason) {
                console.log("ERROR: KavroStoryState: the stored story " + reason + ", starting anew");
            });
            if (Array.isArray(stored)) console.log("ERROR: KavroStoryState: the stored story is a list, starting anew");
            if (!isObject(stored)) stored = {};
        }
        var doc = {};
        Object.keys(stored).forEach(function (name) {
            if (!MEMBERS.hasOwnProperty(name)) doc[name] = stored[name];
        });
        Object.keys(MEMBERS).forEach(function (name) {
            var member = MEMBERS[name];
            var value = stored[name];
            var missing = value === undefined || value === false || value === null && name !== "selected_outro_filepath";
            if (!missing && !member.valid(value)) {
                console.log("ERROR: KavroStoryState: the stored " + name + " is of the wrong kind, using its default");
                missing = true;
            }
            if (!missing) doc[name] = value;
            else if (member.value) doc[name] = member.value();
        });
        // Every source's moments are a list, and moments are records.
        var records = function (list, what) {
            var kept = list.filter(isObject);
            if (kept.length !== list.length)
                console.log("ERROR: KavroStoryState: " + (list.length - kept.length) + " stored " + what +
                            " that are no records, dropped");
            return kept;
        };
        Object.keys(doc.item_moment_map).forEach(function (id) {
            if (!Array.isArray(doc.item_moment_map[id])) {
                console.log("ERROR: KavroStoryState: the stored moments of " + id + " are no list, dropped");
                delete doc.item_moment_map[id];
            } else {
                doc.item_moment_map[id] = records(doc.item_moment_map[id], "moments of " + id);
            }
        });
        doc.moment_order = records(doc.moment_order, "storyboard moments");
        return doc;
    }

    var state = {
        _doc: parse(null),
        _restored: false,
        _defaultSongId: false,
        _defaultSongGuid: undefined,

        loadState: function () {
            var s = storage();
            var text = null;
            try {
                text = s ? s.localStorage_getItem(KEY) : null;
            } catch (e) {
                console.log("ERROR: KavroStoryState: the stored story cannot be read: " + e);
            }
            this._doc = parse(text);
        },
        saveState: function () {
            var s = storage();
            if (s) s.localStorage_setItem(KEY, JSON.stringify(this._doc));
        },

        addSourceKumi: function (id) {
            if (this._doc.source_kumis.indexOf(id) < 0) this._doc.source_kumis.unshift(id);
        },
        getSourceKumis: function () { return this._doc.source_kumis; },
        getItemMomentMap: function () { return this._doc.item_moment_map; },
        getItemMoments: function (id) { return this._doc.item_moment_map[id]; },
        getMomentsOrder: function () { return this._doc.moment_order; },

        addMoment: function (record) {
            if (!this._restored || !record) return;
            var map = this._doc.item_moment_map;
            (map[record.kumi] = map[record.kumi] || []).push(record);
            this.saveState();
        },
        // Takes out the last moment of the record's source with the same
        // frame, and every storyboard entry with its id.
        removeMoment: function (record) {
            if (!record) return;
            var list = this._doc.item_moment_map[record.kumi];
            if (!Array.isArray(list)) return;
            for (var i = list.length - 1; i >= 0; --i) {
                if (list[i] && list[i].frame === record.frame) {
                    list.splice(i, 1);
                    this._doc.moment_order = this._doc.moment_order.filter(function (m) {
                        return !m || m.id !== record.id;
                    });
                    this.saveState();
                    return;
                }
            }
        },
        pushMomentOrder: function (record, doNotPersist) {
            this._doc.moment_order.push(record);
            if (!doNotPersist) this.saveState();
        },
        setMomentOrder: function (records) {
            this._doc.moment_order = Array.isArray(records) ? records.slice() : [];
            this.saveState();
        },
        removeItem: function (data) {
            if (!data || data.confirmed !== true) return;
            var kumi = data.kumi;
            this._doc.source_kumis = this._doc.source_kumis.filter(function (id) { return id !== kumi; });
            delete this._doc.item_moment_map[kumi];
            this._doc.moment_order = this._doc.moment_order.filter(function (m) { return !m || m.kumi !== kumi; });
            this.saveState();
        },
        getMomentMapItem: function (record) {
            var list = record && this._doc.item_moment_map[record.kumi];
            if (!Array.isArray(list)) return undefined;
            for (var i = 0; i < list.length; ++i)
                if (list[i] && list[i].id === record.id) return list[i];
            return undefined;
        },
        reset: function (data) {
            if (!data || data.confirmed !== true) return;
            this._doc.item_moment_map = {};
            this._doc.moment_order = [];
            if (!data.storyboard_only) {
                this._doc.source_kumis = [];
                this._doc.selected_duration = DEFAULT_DURATION;
                this._doc.selected_song_id = this._defaultSongId;
                this._doc.selected_song_guid = this._defaultSongGuid;
                this._doc.selected_outro_id = DEFAULT_OUTRO_ID;
                this._doc.selected_outro_duration = 0;
            }
            this.saveState();
        },

        isRestored: function () { return this._restored; },
        // Once per page life: the saved moments are published again in
        // storyboard order (marked as undo steps, so the undo stack keeps
        // none of them); the storyboard builds the order anew meanwhile.
        restore: function () {
            if (this._restored) return;
            var order = this._doc.moment_order;
            this._doc.moment_order = [];
            var topic = TKA.KavroStoryConstants.ADD_MOMENT;
            order.forEach(function (record) {
                if (!record) return;
                record.is_undo = true;
                TKA.publish(topic, record, true);
            });
            this._restored = true;
        },

        getSelectedSongId: function () { return this._doc.selected_song_id; },
        setSelectedSongId: function (id) { this.setMember("selected_song_id", id); },
        getSelectedSongGuid: function () { return this._doc.selected_song_guid; },
        setSelectedSongGuid: function (guid) { this.setMember("selected_song_guid", guid); },
        getSelectedDuration: function () { return this._doc.selected_duration; },
        setSelectedDuration: function (seconds) { this.setMember("selected_duration", seconds); },
        getSelectedOutroId: function () { return this._doc.selected_outro_id; },
        setSelectedOutroId: function (id) { this.setMember("selected_outro_id", id); },
        getSelectedOutroDuration: function () { return this._doc.selected_outro_duration; },
        setSelectedOutroDuration: function (seconds) { this.setMember("selected_outro_duration", seconds); },
        getSelectedOutroFilepath: function () { return this._doc.selected_outro_filepath; },
        setSelectedOutroFilepath: function (path) { this.setMember("selected_outro_filepath", path); },
        getSelectedOutroBanner: function () { return this._doc.selected_outro_banner; },
        setSelectedOutroBanner: function (path) { this.setMember("selected_outro_banner", path); },
        setMember: function (name, value) {
            this._doc[name] = value;
            this.saveState();
        },

        setDefaultSong: function (id, guid) {
            this._defaultSongId = id;
            this._defaultSongGuid = guid;
        },
        getDefaultSongId: function () { return this._defaultSongId; },
        getDefaultSongGuid: function () { return this._defaultSongGuid; }
    };

    state.loadState();
    var k = TKA.KavroStoryConstants;
    TKA.subscribe(k.ADD_MOMENT, function (record) { state.addMoment(record); });
    TKA.subscribe(k.REMOVE_MOMENT, function (record) { state.removeMoment(record); });
    TKA.subscribe(k.REMOVE_ITEM, function (data) { state.removeItem(data); });
    TKA.subscribe(k.RESET, function (data) { state.reset(data); });
    return state;
});
