// KavroUIStoryboard: the strip of the story's moments in story order. The
// storyboard model gives each moment its slot between the song's marks; the
// strip draws one KavroUIStoryboardMoment per moment, as wide as its share
// of the song, lets the user reorder them by dragging (jQuery UI sortable),
// scrubs the preview while the pointer moves over it, seeks on a click
// during the preview and shows the preview's play head. Every change ends
// in one update on "userUpdateStoryboard".
KavroApp.createClass("child", "KavroUIStoryboard", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var $ = window.jQuery;
    var MOMENT = "KavroUIStoryboardMoment";
    var RESIZE_INTERVAL_MS = 100;
    var SCRUBBER_OFFSET_EM = 1.5625;
    var DRAG_PADDING = "10px";
    var MUSIC_ALERT = "We have encountered an issue loading music, please restart application and try again.";
    var CLEAR_SELECTION = {id: ""};

    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        template: function () {
            return {EMPTY: TKA.localize ? TKA.localize("STORYBOARD.EMPTY") : "Select Spotmarks from your media above."};
        },
        init: function (element, options) {
            this._moments = [];
            this._songDuration = 0;
            this._marks = [];
            this._limit = false;
            this._previewing = false;
            this._previousPlayable = [];
            this._previousOrder = [];
            this._music = null;
            this._model = null;
            this._width = 0;
            this._rect = null;
            this._scrubbing = false;
            this._scrubX = 0;
            this._scrubFrame = null;
            this._scrubToggle = false;
            this._playheadFrame = null;
            this._resizeTimer = null;
            this._lastResize = 0;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this._momentTemplate = TKA.readFileNow(this.htmlPrefix + "pvUIStoryboardMoment.html") || "";
        },

        container: function () { return this._element.querySelector(".moments-container"); },
        emptyState: function () { return this._element.querySelector(".storyboard-empty"); },
        playhead: function () { return this._element.querySelector(".storyboard-playhead"); },
        scrubber: function () { return this._element.querySelector(".storyboard-scrubber"); },
        state: function () { return TKA.KavroStoryState || null; },

        initializeListeners: function () {
            this.subscribe(TKA._k.PLUGIN_READY, this.onReady);
            this.subscribe(K.MUSIC_READY, function (music) { this._music = music || null; });
            this.subscribe(K.STORYBOARD_MODEL_READY, function (model) { this._model = model || null; });
            this.subscribe(K.ADD_MOMENT, this.addMoment);
            this.subscribe(K.REMOVE_MOMENT, this.onRemoveMoment);
            this.subscribe(K.REMOVE_SOURCE, this.onRemoveSource);
            this.subscribe(K.CHANGE_TRACK, this.onChangeTrack);
            this.subscribe(K.RESET, this.onReset);
            this.subscribe(K.PREVIEW, this.onPreview);
            this.subscribe(K.PAUSE, this.onPause);
            this.subscribe(K.UPDATE_PLAYHEAD, this.onPlayhead);
            this.subscribe(K.UNDO, this.onUndo);
            this.subscribe(K.SELECT_MOMENT, this.onSelect);
            this.subscribe(K.USER_CLOSE_MOMENT, this.remeasure);
            this.subscribe(K.USER_APPLY_MOMENT_CHANGES, this.remeasure);
            this.subscribe(K.USER_CLOSE_BUMPERS, function () {
                var self = this;
                window.setTimeout(function () { self.remeasure(); }, 0);
            });
        },

        onReady: function () {
            var self = this;
            var $c = $(this.container());
            if ($c.sortable) {
                $c.sortable({
                    axis: "x",
                    start: function (e, ui) { self.dragStart(ui); },
                    change: function () { window.setTimeout(function () { self.adoptPageOrder(); }, 0); },
                    update: function () { self.adoptPageOrder(); },
                    stop: function () { self.dragStop(); }
                });
            }
            $c.on("click", function (e) { self.onContainerClick(e); });
            $c.on("mousemove", function (e) { self.onPointerMove(e); });
            this._scrubbing = true;
            $(window).on("resize", function () { self.onResize(); });
        },

        // --- Song -----------------------------------------------------------

        readTrack: function () {
            var track = this._music && this._music.getCurrentTrack ? this._music.getCurrentTrack() : null;
            var seconds = track ? Number(track.duration_seconds) : 0;
            this._songDuration = isFinite(seconds) && seconds > 0 ? seconds : 0;
            this._marks = track && Array.isArray(track.marks) ? track.marks : [];
        },
        hasMarks: function () {
            this.readTrack();
            return this._marks.length > 0;
        },
        // Pixels per second of the song; 0 for a song without a length, whose
        // moments then get no width.
        pixelsPerSecond: function () {
            this._width = this.container().getBoundingClientRect().width;
            return this._songDuration > 0 ? this._width / this._songDuration : 0;
        },

        // --- Adding and laying out --------------------------------------------

        addMoment: function (data) {
            if (!data || $.isEmptyObject(data)) return;
            if (!this.hasMarks()) {
                window.alert(MUSIC_ALERT);
                return;
            }
            this.showFilled();
            this._rect = null;
            if (this._limit) {
                console.log("Cannot add anymore moments");
                return;
            }
            var id = this._model.addMoment(data);
            var holder = window.document.createElement("div");
            holder.id = "moment-" + id;
            this.container().appendChild(holder);
            var moment = new TKA.classes[MOMENT](holder);
            moment.setStoryboardModel(this._model);
            moment.setMomentID(id);
            moment.setHtml(this._momentTemplate);
            this._moments.push(moment);
            if (data.moments_order) {
                this.reorderTo(data.moments_order);
            } else if (this.state()) {
                this.state().pushMomentOrder(data);
            }
            this.layout(false, "userAddMoment");
        },

        layout: function (songAdded, action, trackChanged) {
            this.readTrack();
            var result = this._model ? this._model.calculateStoryboard(!!songAdded, action) : false;
            if (!result) {
                this._limit = false;
                this.publishUpdate({action: "userResetZevidazaraz", limit_reached: false, moments: [],
                                    previous_moment_molecules_order: this._previousOrder.slice()}, []);
                return;
            }
            this._limit = !!result.limit_reached;
            var pps = this.pixelsPerSecond();
            this._moments.forEach(function (m) {
                m.setPixelsPerSecond(pps);
                m.updateWidth();
                m.showMomentMark();
            });
            var overflow = result.over_flow_moments || [];
            if (trackChanged) this.publish(K.STORYBAORD_HIDE_MOMENTS, {hiddenMomentsCount: overflow.length});
            var self = this;
            overflow.forEach(function (id) {
                var m = self.momentById(id);
                if (!m) return;
                if (songAdded) {
                    m.remove(null, true, false);
                } else {
                    console.log("Zeroing out " + id);
                    m.updateWidth(0);
                }
            });
            if (songAdded && overflow.length) {
                result = this._model.calculateStoryboard(false, action) || {moments: [], playable_moments: []};
            }
            var update = {limit_reached: this._limit, moments: (result.moments || []).slice(),
                          previous_moment_molecules_order: this._previousOrder.slice()};
            if (action) update.action = action;
            else if (JSON.stringify(this._previousPlayable) === JSON.stringify(update.moments)) return;
            this.publishUpdate(update, result.playable_moments || []);
        },
        publishUpdate: function (update, playable) {
            this.publish(K.UPDATE_STORYBOARD, update, true);
            this._previousPlayable = playable.slice();
            this._previousOrder = update.moments.slice();
        },
        momentById: function (id) {
            for (var i = 0; i < this._moments.length; ++i)
                if (Number(this._moments[i].momentId) === Number(id)) return this._moments[i];
            return null;
        },

        showFilled: function () {
            $(this.container()).show().addClass("is-scrubbing");
            $(this.emptyState()).hide();
        },
        showEmpty: function () {
            $(this.container()).hide().removeClass("is-scrubbing");
            $(this.emptyState()).show();
        },

        // --- Removal ----------------------------------------------------------

        onRemoveMoment: function (record) {
            if (!record) return;
            this._moments = this._moments.filter(function (m) { return Number(m.momentId) !== Number(record.id); });
            if (this._moments.length === 0) this.showEmpty();
            this.adoptPageOrder();
            this.layout(false, "userRemoveMoment");
        },
        onRemoveSource: function (data) {
            if (!data) return;
            this._moments.slice().forEach(function (m) {
                var record = m.getMomentObject();
                if (record && record.kumi === data.kumi) m.remove(null, true, false);
            });
            this.layout(false, "userRemoveSource");
        },
        onReset: function (data) {
            if (!data || data.confirmed !== true) return;
            var list = this._moments.slice();
            for (var i = list.length - 1; i >= 0; --i) list[i].remove(null, !data.storyboard_only, true);
            this.showEmpty();
            this.layout(false, "userResetZevidazaraz");
        },

        onChangeTrack: function (data) {
            this.readTrack();
            if (!this._model || this._moments.length === 0) {
                this.publish(K.STORYBAORD_HIDE_MOMENTS, {hiddenMomentsCount: 0});
                return;
            }
            this.layout(!!(data && data.add_to_video), "userChangeTrack", true);
        },

        // --- Order ------------------------------------------------------------

        // The boxes' order in the page becomes the list's, the model's and
        // the story state's.
        adoptPageOrder: function () {
            var self = this;
            var ids = [];
            $(this.container()).children("[data-momentid]").each(function () {
                ids.push(Number(this.getAttribute("data-momentid")));
            });
            var boxes = ids.map(function (id) { return self.momentById(id); }).filter(Boolean);
            if (boxes.length === this._moments.length) this._moments = boxes;
            this.saveOrder(ids);
        },
        saveOrder: function (ids) {
            if (!this._model) return;
            this._model.setMomentsOrder(ids.slice());
            var model = this._model;
            if (this.state()) {
                this.state().setMomentOrder(ids.map(function (id) { return model.getMomentInfo(id); }).filter(Boolean));
            }
        },
        reorderTo: function (order) {
            var self = this;
            var container = this.container();
            $(container).children("[data-momentid]").detach();
            var boxes = [];
            (order || []).forEach(function (id) {
                var m = self.momentById(parseInt(id, 10));
                if (!m || boxes.indexOf(m) >= 0) return;
                container.appendChild(m.domElement());
                m.bindElement();
                boxes.push(m);
            });
            this._moments = boxes;
            this.saveOrder(boxes.map(function (m) { return Number(m.momentId); }));
            this.publish(K.SELECT_MOMENT, CLEAR_SELECTION);
        },

        dragStart: function (ui) {
            var n = this._previousPlayable.length;
            var width = n > 0 ? this.container().getBoundingClientRect().width / n : 0;
            this._moments.slice(0, n).forEach(function (m) {
                m.updateWidth(width);
                m.hideMomentMark();
            });
            if (ui && ui.placeholder) $(ui.placeholder).css("width", Math.max(0, width - 10) + "px");
            this._moments.forEach(function (m) { m.domElement().style.padding = DRAG_PADDING; });
            this._scrubbing = false;
        },
        dragStop: function () {
            this._moments.forEach(function (m) { m.domElement().style.padding = ""; });
            this.adoptPageOrder();
            this.layout(false, undefined);
            this._scrubbing = true;
        },

        onUndo: function (data) {
            if (!data || data.topic !== "userUpdateStoryboard" || !data.payload || data.payload.action) return;
            var previous = data.payload.previous_moment_molecules_order;
            if (!Array.isArray(previous) || previous.length === 0) return;
            this.reorderTo(previous);
            this.layout(false, "userUndoAction");
            this.publish(K.SELECT_MOMENT, CLEAR_SELECTION);
        },

        onSelect: function (payload) {
            this._moments.forEach(function (m) { m.setSelectionState(payload); });
            this.publish(K.SOURCE_BIN_ITEM_FOCUS, payload);
        },

        // --- Pointer ----------------------------------------------------------

        bounds: function () {
            if (!this._rect) {
                var r = this.container().getBoundingClientRect();
                this._rect = {left: r.left + window.pageXOffset, right: r.right + window.pageXOffset};
            }
            return this._rect;
        },
        onPointerMove: function (e) {
            if (!this._scrubbing || this._previewing) return;
            this._scrubX = e.pageX;
            if (this._scrubFrame !== null) return;
            var self = this;
            this._scrubFrame = window.requestAnimationFrame(function () {
                self._scrubFrame = null;
                var em = parseFloat(window.getComputedStyle(window.document.documentElement).fontSize) || 16;
                var scrubber = self.scrubber();
                var rect = self.bounds();
                if (scrubber) scrubber.style.left = self._scrubX - rect.left - SCRUBBER_OFFSET_EM * em + "px";
                self._scrubToggle = !self._scrubToggle;
                if (!self._scrubToggle || rect.right <= rect.left) return;
                self.publish(K.SCRUB_STORYBOARD, {position: (self._scrubX - rect.left) / (rect.right - rect.left)});
            });
        },
        outroShare: function () {
            var state = this.state();
            if (!state || Number(state.getSelectedOutroId()) === -1) return 0;
            var outro = Number(state.getSelectedOutroDuration()) || 0;
            var total = this._songDuration + outro;
            return total > 0 ? outro / total : 0;
        },
        onContainerClick: function (e) {
            if (!this._previewing) return;
            var width = this.container().getBoundingClientRect().width;
            if (width <= 0) return;
            var b = this.outroShare();
            var position = (e.pageX - this.bounds().left) / width;
            this.publish(K.SET_PREVIEW_PLAYHEAD, {position: b > 0 ? position / (1 + b) : position});
        },

        onPreview: function () {
            this._previewing = true;
            var $c = $(this.container());
            if ($c.sortable && $c.hasClass("ui-sortable")) $c.sortable("disable");
            $(this.playhead()).show().css("right", "100%");
            this._scrubbing = false;
        },
        onPause: function () {
            this._previewing = false;
            var $c = $(this.container());
            if ($c.sortable && $c.hasClass("ui-sortable")) $c.sortable("enable");
            $(this.playhead()).hide().css("left", "3px");
            this._scrubbing = true;
        },
        // The play head's place for a story position p: with an outro, the
        // song part is drawn compressed so that the outro box fits.
        playheadPosition: function (p) {
            var b = this.outroShare();
            if (b > 0 && p < 1 - b) return p / (1 + (0.15 - b));
            return p;
        },
        onPlayhead: function (data) {
            if (!data || !this._previewing || this._playheadFrame !== null) return;
            var p = this.playheadPosition(Number(data.position));
            var self = this;
            this._playheadFrame = window.requestAnimationFrame(function () {
                self._playheadFrame = null;
                var playhead = self.playhead();
                if (playhead) {
                    playhead.style.left = "0";
                    playhead.style.right = 100 - 100 * p + "%";
                }
            });
        },

        // --- Size -------------------------------------------------------------

        remeasure: function () {
            this.readTrack();
            var pps = this.pixelsPerSecond();
            this._moments.forEach(function (m) {
                m.setPixelsPerSecond(pps);
                m.updateWidth();
                m.showMomentMark();
            });
            this._rect = null;
            this.bounds();
        },
        onResize: function () {
            if (this._resizeTimer) return;
            var self = this;
            var wait = this._lastResize + RESIZE_INTERVAL_MS - Date.now();
            this._resizeTimer = window.setTimeout(function () {
                self._resizeTimer = null;
                self._lastResize = Date.now();
                self.remeasure();
            }, Math.max(0, wait));
        }
    });
    return Component;
});
