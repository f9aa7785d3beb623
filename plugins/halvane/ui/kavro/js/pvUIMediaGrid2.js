// KavroUIMediaGrid2: the media of the current view as rows of thumbnails
// under day headings, inside the page's scrolling "thumbnail-grid-container".
//
// A library can hold many thousands of items, so the grid keeps a window of
// at most MAX_THUMBS thumbnail components and recycles them: the window
// starts at the list index `_offset`; scrolling near the bottom (top) loads
// whole rows there and drops as many thumbnails in whole rows at the other
// edge, and the container's scroll top is corrected by the height that went,
// so the rows on screen stay where they are. The visible list of each view
// is fetched through the media model's getters and kept as JSON text until
// the next change marks it dirty.
//
// The grid owns the selection (click, Shift, Control, select all), kept as
// ascending indices into the current visible list and as kumis, and
// publishes it on "userSelectThumbnails" after every change.
//
// A heading goes before the first loaded item of each day (in the recently
// added view, before the first item only); it stays with the thumbnail it
// stands before and goes when that thumbnail is removed or the rows are
// reset.
KavroApp.createClass("child", "KavroUIMediaGrid2", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;

    var THUMB_CLASS = "KavroUIMediaThumbnail";
    var ROW_HEADER_CLASS = "KavroUIMediaSectionTitle";
    var SCROLL_TOP_SELECTOR = ".KavroUIMediaScrollToTop";
    var SCROLL_TOP_THRESHOLD = 0.01;
    var SCROLL_BOTTOM_THRESHOLD = 0.99;
    var MAX_THUMBS = 240;
    var MAX_THUMBS_TO_INSERT_PER_REFRESH = 24;
    var GROWTH_SIZE_STEPS = [0.2, 0.4, 0.6, 0.8];
    var AUTO_REFRESH_INTERVAL = 50;
    // Turns of the event loop a saved edit waits to show up in the window.
    var MAX_EDIT_RETRIES = 200;

    var has = TKA.has;

    function pad(value, width) {
        var s = String(Math.floor(value));
        while (s.length < width) s = "0" + s;
        return s;
    }

    // The record's fields that a selection entry copies.
    var SELECTION_FIELDS = ["type", "subtype", "thumb_url", "duration", "item_count", "rotation", "date",
                            "download_status", "is_proxy", "file_size", "file_size_bytes", "import_date", "is_spanvue",
                            "total_size", "latMin", "latMax", "lonMin", "lonMax", "has_telemetry"];

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        init: function (element, options) {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            var k = this._k;
            this.VIEWS = [k.ALL_MEDIA, k.RECENTLY_ADDED, k.MONTARA_EXPORTS];
            this._getters = null;
            this._viewCache = {};
            this.VIEWS.forEach(function (v) { this._viewCache[v] = {dirty: true, json: "[]", list: []}; }, this);
            this._offset = 0;
            this._thumbs = [];
            this._thumbMap = {};
            this._kumiMap = {};
            this._selected = [];
            this._selectedKumis = {};
            this._rows = {};
            this._headers = {};
            this._serial = 0;
            this.view = k.ALL_MEDIA;
            this.filter = k.NO_FILTER;
            this._normalizedSize = 1;
            this._previousNormalizedSize = 1;
            this._topOffset = 0;
            this._currentTop = -1;
            this._relativeTop = 0;
            this._direction = "down";
            this._scrollActive = false;
            this._resizeActive = false;
            this._autoRefreshActive = false;
            this._autoRefreshTimer = null;
            this._quietTimer = null;
            this._editRetry = null;
            this._online = true;
            this._selectionCallback = this.onThumbnailSelection.bind(this);
            Base.prototype.init.call(this, element, options);
            this._thumbTemplate = TKA.readFileNow(this.htmlPrefix + "pvUIMediaThumbnail.html");
            this._scrollTopElement = this._element.querySelector(SCROLL_TOP_SELECTOR);
            if (this._scrollTopElement && !this._scrollTopElement.kavroComponent && TKA.classes.KavroUIMediaScrollToTop)
                this.appendChildMolecule("KavroUIMediaScrollToTop", this._scrollTopElement);
            this.bindDomListeners();
        },

        container: function () {
            return $(this._element).closest(".thumbnail-grid-container")[0] || this._element.parentNode || this._element;
        },

        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.MODEL_PUSH_MEDIA, this.onPushMedia);
            this.subscribe(k.MODEL_UPDATE_METADATA, this.onUpdateMetadata);
            this.subscribe(k.USER_CHANGE_FILTER, this.onChangeFilter);
            this.subscribe(k.USER_CHANGE_VIEW, this.onChangeView);
            this.subscribe(k.USER_CLEAR_SELECTED_THUMBNAILS, this.clearSelection);
            this.subscribe(k.MODEL_MENU_GRID_REFRESH, this.onMenuRefresh);
            this.subscribe(k.SWITCH_APP, function (data) {
                if (data && data.target === TKA._DEVICE_PLUGIN_NAME) this.publish(k.GRID_HIDE_VIEW, {view: false}, true);
            });
            this.subscribe(k.USER_ZOOM_MEDIA, this.onResize);
            this.subscribe(k.USER_CLICK_SCROLL_TO_TOP, this.backToTop);
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, this.onDownloadMedia);
            this.subscribe(k.NETWORK_AVAILABLE, function (data) {
                this._online = !!(data && data.online);
                this._thumbs.forEach(function (t) { t.setIsOnline(this._online); }, this);
            });
            this.subscribe(k.ZEVIDAZARAZ_EDIT_SAVE, this.onEditSaved);
            this.subscribe(k.SCROLL_TO_MEDIA, this.onScrollToMedia);
        },

        bindDomListeners: function () {
            var self = this;
            $(window).on("resize", function () { self.onResize(); });
            $(this.container()).on("scroll", function () { self.onScroll(); });
            // Thumbnails stop their own clicks; one that reaches the grid
            // fell beside them.
            $(this._element).on("click", function () { self.clearSelection(); });
        },

        // --- Visible lists ------------------------------------------------

        markDirty: function () {
            this.VIEWS.forEach(function (v) { this._viewCache[v].dirty = true; }, this);
        },
        visibleList: function (view) {
            var cache = this._viewCache[view];
            if (!cache || !this._getters) return [];
            if (!cache.dirty) return cache.list;
            var list;
            try {
                list = this._getters.visible_items(this._getters[view](), this.filter);
                if (!Array.isArray(list)) list = [];
            } catch (e) {
                console.log("ERROR: cannot retrieve " + view + ": " + e);
                list = [];
            }
            cache.list = list;
            cache.json = JSON.stringify(list);
            cache.dirty = false;
            return list;
        },
        currentList: function () { return this.visibleList(this.view); },
        record: function (kumi) {
            var r = this._getters ? this._getters.item(kumi) : null;
            return r && typeof r === "object" ? r : {};
        },
        selectAllInForce: function () {
            var n = this.currentList().length;
            return n > 0 && this._selected.length === n;
        },

        // --- Thumbnails ---------------------------------------------------

        // Makes count thumbnails at the bottom of the grid or right after the
        // scroll-to-top element.
        addThumbnails: function (count, edge) {
            if (count <= 0) return;
            var Thumbnail = TKA.classes[THUMB_CLASS];
            var fragment = window.document.createDocumentFragment();
            var made = [];
            var selectAll = this.selectAllInForce();
            for (var i = 0; i < count; ++i) {
                var holder = window.document.createElement("div");
                holder.id = this.name + "Thumb-" + pad(this._serial++, this._k.ZERO_PAD_LENGTH);
                holder.className = THUMB_CLASS;
                fragment.appendChild(holder);
                var thumb = new Thumbnail(holder, {normalizedSize: this._normalizedSize, html: this._thumbTemplate});
                if (selectAll) thumb.setSelectionState(true);
                this._thumbMap[holder.id] = thumb;
                made.push(thumb);
            }
            if (edge === "top") {
                var after = this._scrollTopElement;
                this._element.insertBefore(fragment, after ? after.nextSibling : this._element.firstChild);
                this._thumbs = made.concat(this._thumbs);
            } else {
                this._element.appendChild(fragment);
                this._thumbs = this._thumbs.concat(made);
            }
        },

        // Loads at most n items of the visible list from index m into the
        // thumbnails from index t on. Returns: the number loaded.
        loadItems: function (t, m, n) {
            var k = this._k;
            var list = this.currentList();
            var selectAll = this.selectAllInForce();
            var loaded = 0;
            while (loaded < n && m < list.length) {
                if (t >= this._thumbs.length) this.addThumbnails(1, "bottom");
                var kumi = list[m];
                var thumb = this._thumbs[t];
                var record = this.record(kumi);
                thumb.setKumi(kumi);
                thumb.setMetadata(record);
                thumb.setIsOnline(this._online);
                thumb.setSelectionState(selectAll || has(this._selectedKumis, kumi));
                thumb.setSelectionCallback(this._selectionCallback);
                thumb.show();
                this._kumiMap[kumi] = thumb;
                if (m === 0 || (this.view !== k.RECENTLY_ADDED && record.date !== this.record(list[m - 1]).date))
                    this.addHeading(record, thumb);
                ++t;
                ++m;
                ++loaded;
            }
            return loaded;
        },

        addHeading: function (record, thumb) {
            var recent = this.view === this._k.RECENTLY_ADDED;
            var day = String(recent ? record.import_date : record.date);
            if (has(this._headers, day)) return;
            var time = TKA.KavroTime.getInstance();
            var text = TKA.localize(recent ? "MEDIA_GRID.ADDED_ON_DATE" : "MEDIA_GRID.JUST_DATE", TKA._MEDIA_PLUGIN_NAME);
            var html = TKA.toMarkup(text).replace("{DAY}", "<b>" + TKA.escapeHtml(time.dayOfWeek(day)) + "</b>")
                .replace("{DATE}", TKA.escapeHtml(time.formatShortDate(day)));
            var heading = window.document.createElement("h2");
            heading.className = ROW_HEADER_CLASS;
            heading.setAttribute("data-day", day);
            heading.innerHTML = html;
            this._element.insertBefore(heading, thumb.domElement());
            this._headers[day] = heading;
            thumb._heading = heading;
        },
        dropHeading: function (thumb) {
            var heading = thumb._heading;
            if (!heading) return;
            thumb._heading = null;
            var day = heading.getAttribute("data-day");
            if (this._headers[day] === heading) delete this._headers[day];
            if (heading.parentNode) heading.parentNode.removeChild(heading);
        },

        resetRows: function () {
            this._rows = {};
            this._headers = {};
            this._kumiMap = {};
            this._topOffset = 0;
            this._currentTop = -1;
            this._thumbs.forEach(function (t) { t._heading = null; });
            $(this._element).children("h2." + ROW_HEADER_CLASS).remove();
        },
        hideSpare: function (t) {
            for (var i = t; i < this._thumbs.length; ++i) {
                this._thumbs[i].setKumi(null);
                this._thumbs[i].hide();
            }
        },
        loadedCount: function () {
            var n = 0;
            while (n < this._thumbs.length && this._thumbs[n].getKumi() !== null) ++n;
            return n;
        },
        // Fills the window from the current offset and lays it out.
        reload: function () {
            this.resetRows();
            var n = this.loadItems(0, this._offset, MAX_THUMBS);
            this.hideSpare(n);
            this.layout();
        },
        rebuild: function () {
            this._offset = 0;
            this.reload();
            this.publishState();
        },
        publishState: function () {
            var k = this._k;
            this.publish(this.currentList().length ? k.GRID_SHOW_VIEW : k.GRID_HIDE_VIEW, {view: this.view}, true);
        },

        // --- Model and user topics ---------------------------------------

        onPushMedia: function (getters) {
            if (!getters || typeof getters !== "object") return;
            this._getters = getters;
            var before = this._viewCache[this.view].json;
            // The other views' lists are fetched when they are shown.
            this.markDirty();
            var list = this.currentList();
            var changed = this._viewCache[this.view].json !== before;
            this.publishState();
            if (!changed) return;
            this.addThumbnails(Math.min(MAX_THUMBS, list.length) - this._thumbs.length, "bottom");
            if (this._offset >= list.length) this._offset = 0;
            this.recomputeSelected();
            this.reload();
        },
        onUpdateMetadata: function (data) {
            var kumis = data && Array.isArray(data.kumis) ? data.kumis : [];
            if (!this._getters || !kumis.length) return;
            kumis.forEach(function (kumi) {
                if (this.record(kumi).state === this._k.UNAVAILABLE) delete this._selectedKumis[kumi];
            }, this);
            this.markDirty();
            this.recomputeSelected();
            this.reload();
            this.publishState();
            this.publishSelection();
        },
        onDownloadMedia: function (data) {
            var kumis = data && Array.isArray(data.downloading_kumis) ? data.downloading_kumis : [];
            kumis.forEach(function (kumi) { delete this._selectedKumis[kumi]; }, this);
            this.onUpdateMetadata({kumis: kumis});
        },
        onChangeFilter: function (data) {
            if (!data || data.filter === undefined) return;
            this.clearSelection();
            this.markDirty();
            this.filter = data.filter;
            this.rebuild();
        },
        onChangeView: function (data) {
            var view = data && data.view;
            if (view === this._k.LOADING_VIEW) return this.hide();
            if (this.VIEWS.indexOf(view) < 0) return;
            this.show();
            if (view === this.view && this._getters) return this.publishState();
            this.clearSelection();
            this.markDirty();
            this.view = view;
            this.rebuild();
        },
        onMenuRefresh: function (data) {
            var M = this._k.MENU;
            var name = data && data.action ? data.action.objectName : data && data.objectName;
            if (name === M.SELECT) {
                this.selectAll();
            } else if (name === M.SHOW_UNAVAIL || name === M.SHOW_CLOUD) {
                this.clearSelection();
                this.markDirty();
                this.rebuild();
            }
        },
        backToTop: function () {
            this.rebuild();
        },

        // --- Layout, scrolling and resizing ----------------------------

        layout: function () {
            if (this._normalizedSize !== this._previousNormalizedSize) {
                var size = {normalized_thumb_size: this._normalizedSize};
                this._thumbs.forEach(function (t) { t.setSize(size); });
                this._previousNormalizedSize = this._normalizedSize;
            }
            var grew = false;
            if (this._scrollActive) {
                if (this._direction === "down" && this._relativeTop >= SCROLL_BOTTOM_THRESHOLD) grew = this.growDown();
                else if (this._direction === "up" && this._relativeTop <= SCROLL_TOP_THRESHOLD) grew = this.growUp();
            }
            this.measureRows();
            if (grew) {
                var direction = this._direction;
                this.measureScroll();
                this._direction = direction;
            }
        },
        measureRows: function () {
            var rows = {};
            var negativeSeen = false;
            this._topOffset = 0;
            for (var i = 0; i < this._thumbs.length; ++i) {
                var thumb = this._thumbs[i];
                if (thumb.getKumi() === null) continue;
                var top = thumb.getTopPosition();
                if (top < 0 && !negativeSeen) {
                    negativeSeen = true;
                    this._topOffset = -top;
                }
                var key = pad(top + this._topOffset, this._k.ZERO_PAD_LENGTH);
                (rows[key] = rows[key] || []).push(thumb.domElement().id);
            }
            this._rows = rows;
        },
        gridHeight: function () { return this._element.offsetHeight; },
        measureScroll: function () {
            var c = this.container();
            var top = c.scrollTop;
            if (top !== this._currentTop) this._direction = top < this._currentTop ? "up" : "down";
            var range = c.scrollHeight - c.clientHeight;
            this._relativeTop = range > 0 ? top / range : 0;
            this._currentTop = top;
        },
        onScroll: function () {
            if (this._scrollActive) return;
            this._scrollActive = true;
            try {
                this.measureScroll();
                this.layout();
            } finally {
                this._scrollActive = false;
            }
        },
        onResize: function (data) {
            var self = this;
            if (this._quietTimer !== null) window.clearTimeout(this._quietTimer);
            this._resizeActive = true;
            if (data && data.normalized_thumb_size !== undefined && isFinite(Number(data.normalized_thumb_size)))
                this._normalizedSize = Number(data.normalized_thumb_size);
            if (!this._autoRefreshActive) {
                this._autoRefreshActive = true;
                this.layout();
                this._autoRefreshTimer = window.setInterval(function () {
                    if (self._scrollActive || self._resizeActive) return self.layout();
                    window.clearInterval(self._autoRefreshTimer);
                    self._autoRefreshTimer = null;
                    self._autoRefreshActive = false;
                }, AUTO_REFRESH_INTERVAL);
            }
            this._quietTimer = window.setTimeout(function () {
                self._quietTimer = null;
                self._resizeActive = false;
            }, AUTO_REFRESH_INTERVAL);
        },

        // The number of thumbnails in the whole rows, counted from the edge
        // where thumbnails will be removed, that reach at least c (capped by
        // the thumbnail size).
        growthSize: function (c, edge) {
            if (c > 1) {
                var cap = MAX_THUMBS_TO_INSERT_PER_REFRESH;
                for (var i = 0; i < GROWTH_SIZE_STEPS.length; ++i) {
                    if (this._normalizedSize <= GROWTH_SIZE_STEPS[i]) {
                        cap = Math.floor(MAX_THUMBS_TO_INSERT_PER_REFRESH / GROWTH_SIZE_STEPS[i]);
                        break;
                    }
                }
                c = Math.min(c, cap);
            }
            var keys = Object.keys(this._rows).sort();
            if (edge === "top") keys.reverse();
            var n = 0;
            for (var j = 0; j < keys.length && n < c; ++j) n += this._rows[keys[j]].length;
            return n;
        },
        growDown: function () {
            var list = this.currentList();
            var loaded = this.loadedCount();
            var next = this._offset + loaded;
            if (next >= list.length) return false;
            var remaining = list.length - next;
            var removeCount = this.growthSize(remaining, "bottom");
            var insertCount = Math.min(removeCount, remaining);
            if (insertCount < remaining && loaded < MAX_THUMBS)
                insertCount = Math.min(insertCount + MAX_THUMBS - loaded, remaining);
            var c = this.container();
            var scrollTop = c.scrollTop;
            this.hideSpare(loaded);
            this.loadItems(loaded, next, insertCount);
            var added = this.gridHeight();
            this._offset += this.removeThumbnails("top", removeCount);
            c.scrollTop = scrollTop - (added - this.gridHeight());
            return true;
        },
        growUp: function () {
            if (this._offset <= 0) return false;
            var count = Math.min(this.growthSize(this._offset, "top"), this._offset);
            if (count <= 0) return false;
            var c = this.container();
            var scrollTop = c.scrollTop;
            this.addThumbnails(count, "top");
            this._offset -= count;
            this.loadItems(0, this._offset, count);
            var added = this.gridHeight();
            this.removeThumbnails("bottom", count);
            c.scrollTop = scrollTop + (added - this.gridHeight());
            return true;
        },
        // Removes whole rows at the edge until count thumbnails went.
        // Returns: the number removed.
        removeThumbnails: function (edge, count) {
            var keys = Object.keys(this._rows).sort();
            if (edge === "bottom") keys.reverse();
            var removed = 0;
            var gone = {};
            for (var i = 0; i < keys.length && removed < count; ++i) {
                this._rows[keys[i]].forEach(function (id) {
                    var thumb = this._thumbMap[id];
                    if (!thumb) return console.log("ERROR! cannot get thumb object from row map");
                    this.dropHeading(thumb);
                    var el = thumb.domElement();
                    if (el.parentNode) el.parentNode.removeChild(el);
                    thumb.removeListeners();
                    var kumi = thumb.getKumi();
                    if (kumi !== null && this._kumiMap[kumi] === thumb) delete this._kumiMap[kumi];
                    delete this._thumbMap[id];
                    gone[id] = true;
                    ++removed;
                }, this);
                delete this._rows[keys[i]];
            }
            this._thumbs = this._thumbs.filter(function (t) { return !gone[t.domElement().id]; });
            return removed;
        },

        // --- Focus ----------------------------------------------------------

        // Loads a window of at most MAX_THUMBS items that holds the item at
        // index: from 120 items before it, moved back so that the window is
        // full where the list ends.
        loadWindowAround: function (index) {
            var list = this.currentList();
            var start = Math.max(0, index - MAX_THUMBS / 2);
            if (list.length - start < MAX_THUMBS) start = Math.max(0, list.length - MAX_THUMBS);
            this._offset = start;
            this.reload();
        },
        onScrollToMedia: function (data) {
            var kumi = data && data.kumi;
            if (!kumi) return;
            if (!has(this._kumiMap, kumi)) {
                var index = this.currentList().indexOf(kumi);
                if (index < 0) return;
                this.loadWindowAround(index);
                if (!has(this._kumiMap, kumi)) return;
            }
            this.selectAlone(kumi);
            this.layout();
            this.measureScroll();
            this._direction = "";
            var self = this;
            window.setTimeout(function () { self.scrollIntoView(kumi); }, 0);
        },
        scrollIntoView: function (kumi) {
            var thumb = this._kumiMap[kumi];
            if (!thumb) return;
            var c = this.container();
            var box = c.getBoundingClientRect();
            var top = thumb.getTopPosition();
            if (top >= box.top && top <= box.bottom) return;
            if (top < box.top) c.scrollTop += top - 3 * box.top;
            else c.scrollTop += top - c.clientHeight;
        },
        // A saved edit is shown at the top and selected once it is in the
        // window; it is waited for only while the visible list holds it,
        // and at most MAX_EDIT_RETRIES turns of the event loop.
        onEditSaved: function (data) {
            var kumi = data && data.kumi;
            if (this._editRetry !== null) window.clearTimeout(this._editRetry);
            this._editRetry = null;
            if (!kumi) return;
            var self = this;
            var attempt = function (left) {
                self._editRetry = null;
                if (self.currentList().indexOf(kumi) < 0) return;
                if (!has(self._kumiMap, kumi)) {
                    if (left > 0) self._editRetry = window.setTimeout(function () { attempt(left - 1); }, 0);
                    return;
                }
                self.container().scrollTop = 0;
                self.selectAlone(kumi);
            };
            attempt(MAX_EDIT_RETRIES);
        },

        // --- Selection ------------------------------------------------------

        recomputeSelected: function () {
            var list = this.currentList();
            var kept = {};
            this._selected = [];
            list.forEach(function (kumi, i) {
                if (has(this._selectedKumis, kumi)) {
                    this._selected.push(i);
                    kept[kumi] = true;
                }
            }, this);
            this._selectedKumis = kept;
        },
        addIndex: function (index, kumi) {
            if (has(this._selectedKumis, kumi)) return;
            this._selectedKumis[kumi] = true;
            var at = 0;
            while (at < this._selected.length && this._selected[at] < index) ++at;
            this._selected.splice(at, 0, index);
        },
        removeIndex: function (index, kumi) {
            delete this._selectedKumis[kumi];
            var at = this._selected.indexOf(index);
            if (at >= 0) this._selected.splice(at, 1);
        },
        // Empties the selection and shows every thumbnail unselected;
        // publishes nothing.
        dropSelection: function () {
            this._thumbs.forEach(function (t) { t.setSelectionState(false); });
            this._selected = [];
            this._selectedKumis = {};
        },
        clearSelection: function () {
            if (!this._selected.length) return;
            this.dropSelection();
            this.publishSelection();
        },
        selectAlone: function (kumi) {
            var index = this.currentList().indexOf(kumi);
            if (index < 0) return;
            this.dropSelection();
            this.addIndex(index, kumi);
            if (this._kumiMap[kumi]) this._kumiMap[kumi].setSelectionState(true);
            this.publishSelection();
        },
        selectAll: function () {
            var list = this.currentList();
            this._selected = list.map(function (kumi, i) { return i; });
            this._selectedKumis = {};
            list.forEach(function (kumi) { this._selectedKumis[kumi] = true; }, this);
            var offset = this._offset;
            this._thumbs.forEach(function (t, i) {
                var kumi = t.getKumi();
                if (kumi === null) return;
                if (t.state === this._k.AVAILABLE) return t.setSelectionState(true);
                this.removeIndex(offset + i, kumi);
            }, this);
            this.publishSelection();
        },
        // The callback of every thumbnail: data.selected is its state after
        // its own toggle.
        onThumbnailSelection: function (data) {
            var list = this.currentList();
            var index = list.indexOf(data && data.kumi);
            if (index < 0) return console.log("ERROR! selected item is not in current media set");
            var kumi = data.kumi;
            var thumb = this._kumiMap[kumi];
            var shift = !!data.shift_click;
            var control = !!data.control_click;
            if (shift && control) {
                // Both modifiers change nothing: the thumbnail shows the
                // grid's state again.
                if (thumb) thumb.setSelectionState(has(this._selectedKumis, kumi));
                return;
            }
            if (!shift && !control) {
                this.dropSelection();
                this.addIndex(index, kumi);
                if (thumb) thumb.setSelectionState(true);
            } else if (!data.selected) {
                this.removeIndex(index, kumi);
                if (thumb) thumb.setSelectionState(false);
            } else {
                this.addIndex(index, kumi);
                if (shift) this.selectRange(index, list);
            }
            this.publishSelection();
        },
        // After a Shift-click on index: the loaded, available items between
        // it and its selected neighbour join the selection.
        selectRange: function (index, list) {
            var sorted = this._selected;
            if (sorted.length < 2) return;
            var p = sorted.indexOf(index);
            var from = p < sorted.length - 1 ? index : sorted[p - 1];
            var to = p < sorted.length - 1 ? sorted[p + 1] : index;
            for (var i = from + 1; i < to; ++i) {
                var thumb = this._kumiMap[list[i]];
                if (!thumb || thumb.state !== this._k.AVAILABLE) continue;
                this.addIndex(i, list[i]);
                thumb.setSelectionState(true);
            }
        },
        selectionEntry: function (kumi) {
            var record = this.record(kumi);
            var entry = {};
            SELECTION_FIELDS.forEach(function (key) { entry[key] = record[key]; });
            entry.kumi = kumi;
            entry.path = record.file_path;
            entry.tags = record.spotmarks;
            return entry;
        },
        publishSelection: function () {
            var list = this.currentList();
            if (!list.length) return;
            var media = this._selected.map(function (i) { return this.selectionEntry(list[i]); }, this);
            this.publish(this._k.USER_SELECT_THUMBNAILS, {media: media}, true);
        }
    });
});
