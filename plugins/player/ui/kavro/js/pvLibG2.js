// KavroLibG2: the gauge base model of the player page model and the story
// preview model. The engine draws the gauges over the video; this model
// keeps the engine's template list and the page's gauge list (the engine's
// names for the template in use, asked at creation and again when the user
// chooses another template in the gauge modal), fills the telemetry entry of an item's playlist with
// the gauges that item shows, takes the engine's reports of the entry back
// into the playlist, saves the gauge modal's choice, and turns pointer
// events on the native video surface into gauge selection, moves and
// resizes through the player facade.
//
// The surface reports pointer positions in its own pixels; the facade
// converts them against the size of the surface's container.
KavroApp.createClass("child", "KavroLibG2", function (TKA) {
    "use strict";
    var Base = TKA.KavroModel;

    var TEMPLATE_IMPERIAL = "Zeph5_Template_Imperial";
    var TEMPLATE_METRIC = "Zeph5_Template_Metric";
    // What the page shows when the engine names no gauges for the template.
    var DEFAULT_GAUGES = [
        ["Kavro Logo", "Kavro Logo"],
        ["Kavro Stat Box", "Info Cluster"],
        ["Kavro Speed Chart", "Speed Tracker"],
        ["Kavro Map", "GPS Path"],
        ["Kavro Speedometer", "Speedometer"],
        ["Kavro GPlot", "G-Force"]
    ];
    var HIGHLIGHT_ALPHA_FACTOR = 0.9;
    var SURFACE_CONTAINER = "#KavroOpenGLContainer";

    function copy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
    }

    var parseJson = TKA.parseJson;

    function anyVisible(gauges) {
        return Array.isArray(gauges) && gauges.some(function (g) { return g && g.visible === true; });
    }

    function withoutDisplayName(gauge) {
        var out = copy(gauge);
        delete out.gauge_localized_name;
        return out;
    }

    return Base.extend({
        TEMPLATE_IMPERIAL: TEMPLATE_IMPERIAL,
        TEMPLATE_METRIC: TEMPLATE_METRIC,
        HIGHLIGHT_ALPHA_FACTOR: HIGHLIGHT_ALPHA_FACTOR,

        init: function () {
            Base.prototype.init.call(this);
            this._sync = TKA.SynchronousChannel();
            this._selected_gauge = -1;
            this._selected_handle = -1;
            this._scaling = false;
            this._moving = false;
            this._pointer_down = false;
            this._press_point = {x: 0, y: 0};
            this._hover_gauge = -1;
            this._hover_alpha = -1.0;
            this._freeze_gauges = false;
            this._gauges = [];
            this._model_initialized = false;
            this._gauges_dirty = false;
            this._templates = [];
            this._template = null;
            this._template_asked = null;
            this.requestGaugeNames();
        },

        // --- Templates and gauge names ----------------------------------------------------

        // The engine's templates first, then the gauge names of the one in use.
        requestGaugeNames: function () {
            var player = this.Player();
            if (!player || !this.connectSignal(player, "OnGetGaugeNamesFromTemplateResponse", this.onGaugeNames)) {
                this.onGaugeNames("");
                return;
            }
            if (typeof player.GetGaugeTemplates === "function" &&
                this.connectSignal(player, "OnGetGaugeTemplatesResponse", this.onGaugeTemplates)) {
                player.GetGaugeTemplates(TKA.getPreferredLanguage());
                return;
            }
            this.askGaugeNames(this.templateName());
        },
        askGaugeNames: function (name) {
            this._template_asked = name;
            this.Player().GetGaugeNamesFromTemplate(TKA.getPreferredLanguage(), name);
        },

        // The engine's list of {"template_name", "template_localized_name",
        // "template_metric"}, "" when it has none. The template of the units
        // setting stays in use when the engine has it or lists none; else the
        // engine's first of those units (of any, when it has none of them).
        onGaugeTemplates: function (json) {
            if (this._template_asked !== null) return;
            var list = parseJson(json);
            this._templates = (Array.isArray(list) ? list : []).filter(function (t) {
                return t && typeof t.template_name === "string" && t.template_name !== "";
            });
            var preferred = this.templateName();
            if (this._templates.length && !this.findTemplate(preferred)) {
                var metric = preferred === TEMPLATE_METRIC ? "true" : "false";
                var same = this._templates.filter(function (t) { return String(t.template_metric) === metric; });
                this._template = (same[0] || this._templates[0]).template_name;
            }
            this.askGaugeNames(this.templateName());
        },
        templates: function () { return this._templates; },
        findTemplate: function (name) {
            return this._templates.filter(function (t) { return t.template_name === name; })[0] || null;
        },

        // The modal's {"template_name"}: the gauges of that template replace
        // the entry's, every one hidden until the user switches it on.
        chooseTemplate: function (data) {
            var name = data && data.template_name;
            if (!this._model_initialized || !this.findTemplate(name) || name === this.templateName()) return;
            this._template = name;
            this._model_initialized = false;
            this.askGaugeNames(name);
        },

        // The engine's list of {"gauge_name", "gauge_localized_name"}, or ""
        // when it has none: the page's list, every gauge hidden.
        onGaugeNames: function (json) {
            if (this._model_initialized) return;
            var changing = this._gauges.length > 0;
            var list = parseJson(json);
            if (!Array.isArray(list) || !list.length) {
                list = DEFAULT_GAUGES.map(function (g) { return {gauge_name: g[0], gauge_localized_name: g[1]}; });
            }
            this._gauges = list.filter(function (g) { return g && typeof g.gauge_name === "string"; })
                .map(function (g) {
                    var gauge = copy(g);
                    gauge.visible = false;
                    return gauge;
                });
            this._model_initialized = true;
            if (changing) this.applyTemplate();
        },

        // The entry of the item under the play head takes the template in use
        // and its gauges, all hidden; the modal shows them.
        applyTemplate: function () {
            var playlist = this.gaugePlaylist();
            var entry = playlist ? playlist.getTelemetryTrackEntry() : null;
            if (!entry) return;
            entry.template_name = this.templateName();
            entry.gauges = this._gauges.map(withoutDisplayName);
            playlist.updateTelemetryTrackEntry(entry);
            this.publishGauges(entry, this.gaugeSource());
        },

        gauges: function () { return this._gauges; },

        // With a function alone: calls it once the gauge names are in. Else
        // the host framework's wait for window objects.
        waitForInitialization: function (names, callback, timeoutMs) {
            if (typeof names !== "function") return Base.prototype.waitForInitialization.apply(this, arguments);
            var self = this, done = names;
            var poll = function () {
                if (self.isInitialized()) return done.call(self, true);
                window.setTimeout(poll, 10);
            };
            poll();
        },
        isInitialized: function () { return this._model_initialized; },

        templateName: function () {
            if (this._template) return this._template;
            return this._sync.getValue(TKA._k.SYNC.TELEMETRY_UNITS) === TKA._k.METRIC ? TEMPLATE_METRIC
                                                                                        : TEMPLATE_IMPERIAL;
        },

        // --- Telemetry entry ----------------------------------------------------------------

        // The gauge list of a media record's "telemetry_metadata" text, or
        // null when it has none. A text that is not a JSON list (the media
        // service passes on whatever was stored) counts as none.
        storedGauges: function (record) {
            var text = record ? record.telemetry_metadata : undefined;
            if (typeof text !== "string" || text === "" || text === "\"\"") return null;
            var list = parseJson(text);
            if (!Array.isArray(list)) {
                console.error("KavroLibG2: telemetry_metadata is no gauge list, ignored: " + text.substring(0, 80));
                return null;
            }
            return list;
        },

        // Fills the telemetry entry of the item (source: the current source
        // record, record: its media record). Returns: whether a gauge shows.
        fillTelemetryEntry: function (entry, source, record) {
            entry.language = TKA.getPreferredLanguage();
            entry.enabled = source.has_telemetry ? "true" : "false";
            if (!Array.isArray(entry.gauges) || !entry.gauges.length) entry.gauges = this._gauges.map(withoutDisplayName);
            var stored = this.storedGauges(record);
            var visible = false;
            if (stored) {
                entry.gauges = stored;
                visible = anyVisible(stored);
            } else {
                entry.gauges.forEach(function (g) { g.visible = false; });
            }
            if (!visible) entry.enabled = "false";
            entry.template_name = this.templateName();
            source.has_visible_gauge = visible;
            this.publishGauges(entry, source);
            return visible;
        },

        // The page's list with the entry's members over it, index by index.
        mergedGauges: function (entry) {
            var own = entry && Array.isArray(entry.gauges) ? entry.gauges : [];
            return this._gauges.map(function (g, i) {
                var merged = copy(g);
                var e = own[i] || {};
                Object.keys(e).forEach(function (k) { merged[k] = copy(e[k]); });
                return merged;
            });
        },

        publishGauges: function (entry, source) {
            TKA.publish("modelUpdateTelemetryEntry",
                        {telemetry_gauges: this.mergedGauges(entry), has_telemetry: !!(source && source.has_telemetry),
                         telemetry_templates: copy(this._templates), template_name: this.templateName()});
        },

        // The writer whose entry carries the gauges, its source and the
        // media record: given by the subclass.
        gaugePlaylist: function () { return null; },
        gaugeSource: function () { return null; },
        gaugeRecord: function () { return null; },
        // Reloads the player with the writer's document and puts the play
        // head back: given by the subclass.
        reloadGaugePlaylist: function () {},

        // The engine's entry ("" while telemetry is off: the playlist keeps
        // its own for later).
        onTelemetryEntryUpdated: function (json) {
            var report = parseJson(json);
            var entry = report && report.telemetry_entry;
            var playlist = this.gaugePlaylist();
            if (!entry || typeof entry !== "object" || !playlist) return;
            if (typeof entry.enabled === "boolean") entry.enabled = entry.enabled ? "true" : "false";
            playlist.updateTelemetryTrackEntry(entry);
            var record = this.gaugeRecord();
            if (record) record.telemetry_metadata = JSON.stringify(entry.gauges || []);
        },

        // The modal's {"gauges": [{"gauge_name", "visible"}]}.
        selectGauges: function (data) {
            var playlist = this.gaugePlaylist();
            var source = this.gaugeSource();
            var entry = playlist ? playlist.getTelemetryTrackEntry() : null;
            if (!entry || !Array.isArray(entry.gauges) || !entry.gauges.length || !source || !source.has_telemetry) return;
            var chosen = data && Array.isArray(data.gauges) ? data.gauges : [];
            var changed = false, visible = false;
            chosen.forEach(function (c) {
                if (!c) return;
                if (c.visible === true) visible = true;
                entry.gauges.forEach(function (g) {
                    if (g.gauge_name !== c.gauge_name) return;
                    if (!!g.visible !== (c.visible === true)) changed = true;
                    g.visible = c.visible === true;
                });
            });
            source.has_visible_gauge = visible;
            this.updatePlayerGauges(entry, changed, visible);
            var player = this.Player();
            if (player) player.RefreshVideo();
            this._gauges_dirty = true;
            this.reportGaugeModalEnd(chosen);
        },
        reportGaugeModalEnd: function () {},

        // Reloads the playlist only when the choice changed something.
        updatePlayerGauges: function (entry, changed, visible) {
            if (!changed && (visible ? entry.enabled === "true" : entry.enabled === "false")) return;
            entry.enabled = visible ? "true" : "false";
            this.gaugePlaylist().updateTelemetryTrackEntry(entry);
            this.reloadGaugePlaylist();
            var player = this.Player();
            if (player) player.EmitTelemetryEntryUpdated();
        },

        // --- Pointer on the surface -------------------------------------------------------------

        wireSurface: function (surface) {
            this.connectSignal(surface, "mousePress", this.onSurfacePress);
            this.connectSignal(surface, "mouseMove", this.onSurfaceMove);
            this.connectSignal(surface, "mouseRelease", this.onSurfaceRelease);
        },

        surfaceSize: function () {
            var c = window.jQuery ? window.jQuery(SURFACE_CONTAINER) : null;
            if (c && c.length) return {width: Math.round(c.width()), height: Math.round(c.height())};
            var el = window.document.querySelector(SURFACE_CONTAINER);
            return el ? {width: el.clientWidth, height: el.clientHeight} : {width: 0, height: 0};
        },

        value: function (key, args) {
            var v = Number(this._sync.getValue(key, args));
            return isFinite(v) ? v : -1;
        },
        gaugeAt: function (x, y, size) {
            return this.value(TKA._k.SYNC.SELECTED_GAUGE_INDEX, [x, y, size.width, size.height]);
        },
        handleAt: function (gauge, x, y, size) {
            return this.value(TKA._k.SYNC.RESIZE_HANDLE_INDEX, [gauge, x, y, size.width, size.height]);
        },

        // The engine's entry when pointer events apply to it: not frozen,
        // with gauges, one of them visible. Else null.
        activeGaugeEntry: function () {
            if (this._freeze_gauges || !this.Player()) return null;
            var report = parseJson(String(this._sync.getValue(TKA._k.SYNC.TELEMETRY_JSON) || ""));
            var entry = report && report.telemetry_entry;
            if (!entry || !Array.isArray(entry.gauges) || !entry.gauges.length || !anyVisible(entry.gauges)) return null;
            return entry;
        },

        isPaused: function () { return true; },

        refreshWhenPaused: function () {
            if (this.isPaused()) this.Player().RefreshVideo();
        },

        onSurfacePress: function (x, y) {
            if (!this.activeGaugeEntry()) return;
            var player = this.Player();
            var size = this.surfaceSize();
            var handle = -1;
            if (this._selected_gauge >= 0) {
                handle = this.handleAt(this._selected_gauge, x, y, size);
                if (handle < 0) {
                    player.SetGaugeSelected(this._selected_gauge, false);
                    this._selected_gauge = -1;
                }
            }
            this._selected_handle = handle;
            if (handle < 0) {
                var gauge = this.gaugeAt(x, y, size);
                if (gauge >= 0) {
                    player.SetGaugeSelected(gauge, true);
                    this._selected_gauge = gauge;
                }
            }
            player.RefreshVideo();
            this._press_point = {x: x, y: y};
            this._pointer_down = true;
        },

        onSurfaceMove: function (x, y) {
            var entry = this.activeGaugeEntry();
            if (!entry) return;
            var player = this.Player();
            var size = this.surfaceSize();
            var selected = this._selected_gauge;
            entry.gauges.forEach(function (g, i) {
                if (g.visible === true && i !== selected) player.SetGaugeHighlighted(i, false);
            });
            if (this._hover_gauge >= 0 && this._hover_alpha >= 0) player.SetGaugeAlpha(this._hover_gauge, this._hover_alpha);
            if (this._pointer_down && selected >= 0) {
                this._gauges_dirty = true;
                if (!this._scaling && !this._moving) {
                    var handle = this.handleAt(selected, x, y, size);
                    if (handle >= 0) {
                        this._selected_handle = handle;
                        this._scaling = true;
                    }
                }
                if (this._scaling) {
                    player.CalculateNewGaugeScale(selected, this._selected_handle, x, y, size.width, size.height);
                } else {
                    player.MoveGauge(selected, x, y, this._press_point.x, this._press_point.y, size.width, size.height);
                    this._moving = true;
                }
                this.refreshWhenPaused();
                return;
            }
            if (this._pointer_down) return;
            var under = this.gaugeAt(x, y, size);
            if (under >= 0 && under !== selected && entry.gauges[under] && entry.gauges[under].visible === true) {
                if (under !== this._hover_gauge) {
                    this._hover_gauge = under;
                    this._hover_alpha = Number(this._sync.getValue(TKA._k.SYNC.GAUGE_ALPHA, [under]));
                    if (!isFinite(this._hover_alpha)) this._hover_alpha = 1.0;
                }
                player.SetGaugeHighlighted(under, true);
                player.SetGaugeAlpha(under, this._hover_alpha * HIGHLIGHT_ALPHA_FACTOR);
                this.refreshWhenPaused();
            } else {
                this._hover_gauge = -1;
                this._hover_alpha = -1.0;
            }
            var surface = this.OpenGL();
            if (!surface) return;
            var h = selected >= 0 ? this.handleAt(selected, x, y, size) : -1;
            if (h === 0 || h === 2) surface.changeCursorResizeTopLeft();
            else if (h === 1 || h === 3) surface.changeCursorResizeTopRight();
            else surface.restoreCursor();
        },

        onSurfaceRelease: function () {
            if (!this.activeGaugeEntry()) return;
            if (this._scaling || this._moving) {
                this._gauges_dirty = true;
                this.Player().EmitTelemetryEntryUpdated();
            }
            this._selected_handle = -1;
            this._scaling = false;
            this._moving = false;
            this._pointer_down = false;
        },

        // Before thumbnails are taken: no gauge selected or highlighted.
        clearGaugeSelection: function () {
            var entry = this.activeGaugeEntry();
            if (!entry) return;
            var player = this.Player();
            entry.gauges.forEach(function (g, i) {
                if (g.visible !== true) return;
                player.SetGaugeSelected(i, false);
                player.SetGaugeHighlighted(i, false);
            });
            this._selected_gauge = -1;
            if (this._hover_gauge >= 0 && this._hover_alpha >= 0) player.SetGaugeAlpha(this._hover_gauge, this._hover_alpha);
        },

        // While trimming, with a gauge visible, the gauges stay where they are.
        freezeGauges: function (frozen) { this._freeze_gauges = !!frozen; }
    });
});
