// KavroUIStoryboardMoment: one moment's box on the storyboard, as wide as
// its slot of the song, with its marker at the moment's mark, the chosen
// frame as thumbnail and delete and edit buttons while it is selected. The
// strip (KavroUIStoryboard) creates it and hands it the storyboard model,
// the moment id and the shared template; it lives until it is removed.
KavroApp.createClass("child", "KavroUIStoryboardMoment", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var $ = window.jQuery;
    var CSS_WIDTH_MARGIN = 10;

    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        defaultTemplate: "",
        init: function (element, options) {
            this._model = null;
            this.momentId = null;
            this._pps = 0;
            this._width = 0;
            this._thumbsMade = false;
            this._selected = false;
            this._wasSelected = false;
            this._previewing = false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        setStoryboardModel: function (model) { this._model = model; },
        setMomentID: function (id) {
            this.momentId = id;
            this._element.setAttribute("data-id", "moment-" + id);
            this._element.setAttribute("data-momentid", String(id));
        },
        setHtml: function (template) {
            this._element.innerHTML = template || "";
            $(this._element).addClass("storyboard-moment");
            this.bindElement();
            this.requestThumb();
        },
        requestThumb: function () {
            if (!this._model || !this._model.requestMomentThumb) return;
            var self = this;
            this._model.requestMomentThumb(this.momentId, function (jpeg) {
                if (jpeg) $(self._element).find("figure img").attr("src", "data:image/jpeg;base64," + jpeg);
            });
        },
        getMomentObject: function () { return this._model ? this._model.getMoment(this.momentId) : null; },
        setPixelsPerSecond: function (pps) { this._pps = pps; },

        // The box's width: its slot times the scale unless given; the
        // thumbnails are made on the first update.
        updateWidth: function (width) {
            var w = width !== undefined ? Number(width) : this.slotLength() * this._pps;
            if (!(w >= 0)) return;
            this._width = w;
            this._element.style.width = Math.max(0, w - CSS_WIDTH_MARGIN) + "px";
            if (!this._thumbsMade) this.makeThumbnails();
        },
        width: function () { return this._width; },
        slotLength: function () {
            var d = this._model ? Number(this._model.getMomentDuration(this.momentId)) : 0;
            return isFinite(d) && d > 0 ? d : 0;
        },
        makeThumbnails: function () {
            this._thumbsMade = true;
            var image = this._model && this._model.getMomentImage ? this._model.getMomentImage(this.momentId) : "";
            var record = this.getMomentObject() || {};
            var img = window.document.createElement("img");
            img.setAttribute("src", image || "");
            var backdrop = window.document.createElement("div");
            backdrop.style.backgroundImage = image ? "url(\"" + String(image).replace(/"/g, "%22") + "\")" : "";
            $(this._element).find("figure").append(img);
            $(this._element).find("aside").append(backdrop);
            if (TKA.KavroThumbnailRotation && TKA.KavroThumbnailRotation.setRotation) {
                TKA.KavroThumbnailRotation.setRotation(record.rotation, img);
                TKA.KavroThumbnailRotation.setRotation(record.rotation, backdrop);
            }
        },
        marker: function () { return this._element.querySelector(".moment-marker"); },
        showMomentMark: function () {
            var marker = this.marker();
            var record = this.getMomentObject();
            if (!marker || !record || !record.timing) return;
            marker.style.display = "";
            var left = (Number(record.timing.mark_time) - Number(record.timing.in_time)) * this._pps -
                marker.getBoundingClientRect().width / 2;
            marker.style.left = left + "px";
        },
        hideMomentMark: function () {
            var marker = this.marker();
            if (marker) marker.style.display = "none";
        },
        setSelectionState: function (id) {
            this._selected = id !== undefined && id !== null && Number(id) === Number(this.momentId) &&
                !(typeof id === "object");
            $(this._element).toggleClass("is-active", this._selected);
        },
        isSelected: function () { return this._selected; },

        // Element handlers, bound again when the strip re-appends the box.
        bindElement: function () {
            var self = this;
            var $el = $(this._element);
            $el.off(".moment");
            $el.on("mousedown.moment", function () {
                if (!self._selected) self.publish(K.SELECT_MOMENT, self.momentId);
            });
            $el.on("dblclick.moment", function () { self.openEditor(); });
            $el.on("click.moment", ".moment-edit", function (e) {
                e.stopPropagation();
                self.openEditor();
            });
            $el.on("click.moment", ".moment-delete", function (e) {
                e.stopPropagation();
                self.remove(e, false, false);
            });
        },
        openEditor: function () {
            var enabled = TKA.SynchronousChannel ? TKA.SynchronousChannel().getValue("MANUAL_EDIT_ENABLED") : false;
            if (enabled === true || enabled === "true") this.publish(K.USER_OPEN_MOMENT, {moment: this.momentId});
        },
        initializeListeners: function () {
            this.subscribe(K.PREVIEW, function () {
                this._previewing = true;
                this._wasSelected = this._selected;
                this._element.style.pointerEvents = "none";
                $(this._element).removeClass("is-active");
            });
            this.subscribe(K.PAUSE, function () {
                this._previewing = false;
                this._element.style.pointerEvents = "";
                $(this._element).toggleClass("is-active", this._wasSelected);
            });
            this.subscribe(K.UNDO, function (data) {
                if (!data || data.topic !== "userAddMoment" || !data.payload) return;
                var record = this.getMomentObject();
                if (record && record.kumi === data.payload.kumi && Number(record.frame) === Number(data.payload.frame))
                    this.remove(null, true, false);
            });
            this.subscribe(K.REMOVE_MOMENT_REQUEST, function () {
                if (!this._selected) return;
                this.remove(null, false, false);
                this.publish(K.SELECT_MOMENT, {id: ""});
            });
            this.subscribe(K.MODEL_MOMENT_METADATA_UPDATE, function (data) {
                if (data && Number(data.id) === Number(this.momentId)) this.requestThumb();
            });
        },

        // Takes the box off the board: its record gets the removal marks and
        // the order before the removal, leaves the model and is published.
        remove: function (event, isUndo, isRemoveAll) {
            this.destroy();
            $(this._element).off(".moment");
            if (this._element.parentNode) this._element.parentNode.removeChild(this._element);
            var record = this.getMomentObject();
            if (!record) return;
            record.is_undo = !!isUndo;
            record.is_remove_all = !!isRemoveAll;
            record.moments_order = (this._model.getMomentsOrder() || []).slice();
            this._model.removeMoment(this.momentId);
            this.publish(K.REMOVE_MOMENT, record, true);
        }
    });
    return Component;
});
