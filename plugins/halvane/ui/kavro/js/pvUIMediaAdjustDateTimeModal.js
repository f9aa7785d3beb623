// KavroUIMediaAdjustDateTimeModal: "ADJUST DATE" sets a new creation date
// for the selected media (the media-library and player pages). The
// selection comes from "userSelectThumbnails" (empty lists are ignored) or,
// on the player page, from "modelSetSource". It opens on
// "userDisplayAdjustDateTime": a selection list not yet ordered is then put
// in place oldest first (the media model keeps the same list and follows),
// and the oldest item's date is shown in the fields; every key release checks the field typed in and then the whole
// date. Save, enabled only while the date is valid, publishes
// "userAdjustDateTime" with the date at 00:00:00 and the kumis in order.
//
// A field that fails its own check keeps Save disabled even when the date
// as a whole would read in another order (day and month swapped), so that
// a marked field never goes out.
KavroApp.createClass("grandchild", "KavroUIMediaAdjustDateTimeModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    var FIRST_YEAR = 1990;
    var DATE_FORMATS = ["M/D/YYYY", "MM/DD/YYYY", "M/DD/YYYY", "MM/D/YYYY", "DD/MM/YYYY"];
    var FIELDS = ["year", "month", "day"];
    var TIME = "00:00";

    function strict(value, formats) {
        return window.moment(String(value), formats, true);
    }
    function kumiOf(entry) {
        if (typeof entry === "string") return entry;
        return entry && typeof entry === "object" ? (entry.kumi !== undefined ? entry.kumi : entry.guid) : undefined;
    }
    function dateOf(entry) {
        var value = entry && typeof entry === "object" ? (entry.date !== undefined ? entry.date : entry.timestamp) : "";
        return window.moment(String(value === undefined || value === null ? "" : value), window.moment.ISO_8601);
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click", "keyup"],
        template: function () {
            return {HEADER: text("ADJUST_DATE_TIME.HEADER"), ORIGINAL: text("ADJUST_DATE_TIME.ORIGINAL"),
                    ADJUSTED: text("ADJUST_DATE_TIME.ADJUSTED"), CANCEL: text("BUTTON_LABELS.CANCEL"),
                    SAVE: text("BUTTON_LABELS.SAVE")};
        },
        initializeListeners: function () {
            var k = this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._selection = [];
            this._currentYear = new Date().getFullYear();
            this.reset();
            this.subscribe(k.USER_SELECT_THUMBNAILS, function (data) {
                var media = data && Array.isArray(data.media) ? data.media : [];
                if (!media.length) return;
                this._selection = media;
                this._ordered = false;
            });
            this.subscribe(k.SET_SOURCE, function (media) {
                if (media && typeof media === "object") this._selection = [media];
            });
            this._ordered = true;
            this.subscribe(k.DISPLAY_ADJUST_DATETIME, function () { this.open(); });
        },

        // Reverses the list in place when its first item is not older than
        // its last.
        orderOldestFirst: function (media) {
            if (media.length > 1 && !dateOf(media[0]).isBefore(dateOf(media[media.length - 1]))) media.reverse();
        },

        reset: function () {
            this._entered = {year: null, month: null, day: null};
            this._dateText = "";
            this._dateValid = false;
            this._time = TIME;
            this._timeValid = true;
        },

        field: function (name) { return $(this._element).find(".adjust-date-" + name); },
        saveButton: function () { return $(this._element).find(".KavroJSAdjustDateSave"); },
        setSaveEnabled: function (enabled) { this.saveButton().prop("disabled", !enabled); },

        onOpen: function () {
            // Once per selection received, while every subscriber of its
            // topic has seen it in the grid's order.
            if (!this._ordered) this.orderOldestFirst(this._selection);
            this._ordered = true;
            this.reset();
            var self = this;
            FIELDS.forEach(function (name) { self.field(name).val("").removeClass("is-error"); });
            this.setSaveEnabled(false);
            var count = this._selection.length;
            var subheader = count > 1
                ? text("ADJUST_DATE_TIME.SUBHEADER_PLURAL").split("{TOTAL}").map(TKA.toMarkup).join(TKA.escapeHtml(count))
                : TKA.toMarkup(text("ADJUST_DATE_TIME.SUBHEADER_SINGULAR"));
            $(this._element).find(".adjust-date-subheader").html(subheader);
            var original = count ? dateOf(this._selection[0]) : null;
            var shown = original && original.isValid();
            this.setText(".adjust-date-original", shown ? original.format("YYYY-MM-DD") : "");
            if (shown) {
                this.field("year").val(original.format("YYYY"));
                this.field("month").val(original.format("MM"));
                this.field("day").val(original.format("DD"));
            }
        },

        // A field's value: what was typed since opening, else what it shows.
        value: function (name) {
            return this._entered[name] !== null ? this._entered[name] : String(this.field(name).val());
        },

        fieldValid: function (name) {
            var v = this.value(name);
            if (name === "year") {
                var year = Number(v);
                return /^\d{4}$/.test(v) && year >= FIRST_YEAR && year <= this._currentYear;
            }
            if (name === "month") return strict(v, ["M", "MM"]).isValid();
            return strict(this.value("month") + "-" + v + "-" + this.value("year"), "M-D-YYYY").isValid();
        },

        // The whole date: every field passing, and month/day/year reading
        // strictly in one of the forms, in the years allowed.
        checkDate: function () {
            var month = this.value("month"), day = this.value("day"), year = this.value("year");
            this._dateValid = false;
            if (month && day && year) {
                this._dateText = month + "/" + day + "/" + year;
                var self = this;
                var fieldsPass = FIELDS.every(function (name) { return self.fieldValid(name); });
                var date = strict(this._dateText, DATE_FORMATS);
                this._dateValid = fieldsPass && date.isValid() && date.year() >= FIRST_YEAR &&
                                  date.year() <= this._currentYear;
                this._date = this._dateValid ? date : null;
            }
            this.setSaveEnabled(this._dateValid && this._timeValid);
        },

        onKeyup: function (e) {
            var input = $(e.target).closest(".adjust-date-field");
            if (!input.length) return;
            var name = input.attr("data-field");
            this._entered[name] = String(input.val());
            if (this.fieldValid(name)) {
                input.removeClass("is-error");
                this.checkDate();
            } else {
                input.addClass("is-error");
                this.setSaveEnabled(false);
            }
        },

        onClick: function (e) {
            var target = $(e.target);
            if (target.closest(".KavroJSAdjustDateCancel").length) {
                this.close();
            } else if (target.closest(".KavroJSAdjustDateSave").length) {
                if (this.saveButton().prop("disabled")) return;
                this.save();
            }
        },

        save: function () {
            if (!this._selection.length) return this.close();
            if (!this._dateValid || !this._timeValid || !this._date) return;
            var time = window.moment(this._time, "HH:mm", true);
            var dateTime = this._date.format("YYYY-MM-DD") + "T" + time.format("HH:mm:ss");
            var kumis = this._selection.map(kumiOf);
            this.close();
            this.publish(this._k.USER_ADJUST_DATE_TIME, {dateTime: dateTime, media: kumis}, true);
        }
    });
});
