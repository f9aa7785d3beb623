// KavroUIPlayerTelemetryModal: the gauge modal. Above, the engine's gauge
// templates, the one in use marked; a click on another publishes
// "userSelectGaugeTemplate" and its gauges replace the rows. One row per
// gauge with a display name, its switch on when the gauge shows; saving
// publishes the switches as "userSelectGauge". For a source without GPS data the rows are
// dimmed, the switches do not move and the modal says how to record GPS.
// Opening it pauses a playing video; closing resumes it.
KavroApp.createClass("grandchild", "KavroUIPlayerTelemetryModal", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseModal;
    var $ = window.jQuery;
    var ICONS = {
        "Kavro Speedometer": "icon-speed",
        "Small White Map": "icon-geolocation",
        "Kavro Stat Box": "icon-info",
        "Kavro GPlot": "icon-gforce",
        "Kavro Speed Chart": "icon-speedramp",
        "Kavro Logo": "icon-shaka"
    };
    // The English texts, for a page whose table lacks them.
    var ENGLISH = {
        HEADER: "Adjust Gauges",
        LINK_MSG: "Add gauges that show how fast, far, and high you went. Selections will apply to all videos " +
            "with GPS data.<br><a class=\"telemetry-link\" data-url=\"{URL}\">{LINK_TEXT}</a>",
        LINK_TEXT: "What is this?",
        URL: "",
        NO_TELEMETRY_HEADER: "No GPS Data",
        NO_TELEMETRY_MSG: "Gauges are only available for videos captured with the Dravo drone or ZEPH5 Nimbus " +
            "with GPS turned on.<br><a class=\"telemetry-link\" data-url=\"{URL}\">{NO_TELEMETRY_LINK_TEXT}</a>",
        NO_TELEMETRY_LINK_TEXT: "Learn how to turn on GPS.",
        CANCEL: "Cancel",
        SAVE: "Save",
        GOT_IT: "Got It"
    };
    function text(key) {
        var path = "TELEMETRY_MODAL." + key;
        var value = TKA.localize(path, TKA.getPluginName());
        if (value !== path) return value;
        value = TKA.localize(key, TKA.getPluginName());
        return value !== key ? value : ENGLISH[key];
    }
    function switchId(name) { return String(name).replace(/ /g, "_"); }

    return Base.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        template: function () {
            return {CANCEL: TKA.markup(TKA.escapeHtml(text("CANCEL"))), SAVE: TKA.markup(TKA.escapeHtml(text("SAVE"))),
                    GOT_IT: TKA.markup(TKA.escapeHtml(text("GOT_IT")))};
        },
        init: function (element, options) {
            this._gauges = [];
            this._templates = [];
            this._template = "";
            this._has_telemetry = false;
            this._playing = false;
            this._paused_video = false;
            Base.prototype.init.call(this, element, options);
        },
        itemTemplate: function () {
            var C = this.constructor;
            if (!C.hasOwnProperty("_itemText"))
                C._itemText = TKA.readFileNow(this.htmlPrefix + "pvUIPlayerTelemetryModal_item.html") || "";
            return C._itemText;
        },
        initializeListeners: function () {
            this.subscribe("modelSetSource", function (source) {
                this._has_telemetry = !!(source && source.has_telemetry);
                this.renderTexts();
                this.renderRows();
            });
            this.subscribe("modelUpdateTelemetryEntry", function (data) {
                this._gauges = data && Array.isArray(data.telemetry_gauges) ? data.telemetry_gauges : [];
                this._templates = data && Array.isArray(data.telemetry_templates) ? data.telemetry_templates : [];
                this._template = data && typeof data.template_name === "string" ? data.template_name : "";
                this.renderRows();
            });
            this.subscribe("userUpdateTelemetryEntry", function () { this.open(); });
            this.subscribe("userStartVideo", function () { this._playing = true; });
            this.subscribe("userStopVideo", function () { this._playing = false; });
            this.subscribe("modelStopVideo", function () { this._playing = false; });
            this.renderTexts();
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            var el = $(this._element);
            el.on("click", ".switch", function () {
                if (self._has_telemetry) $(this).toggleClass("switch-checked");
            });
            el.on("click", ".telemetry-link", function () {
                var system = TKA.System();
                var url = $(this).attr("data-url");
                if (system && url) system.openUrl(url);
            });
            el.on("click", ".telemetry-template", function () {
                var name = $(this).attr("data-template");
                if (self._has_telemetry && name && name !== self._template)
                    TKA.publish("userSelectGaugeTemplate", {template_name: name}, true);
            });
            el.on("click", ".telemetry-save", function () { self.save(); });
            el.on("click", ".telemetry-cancel, .telemetry-got-it, .telemetry-close", function () { self.cancel(); });
        },
        renderTexts: function () {
            var on = this._has_telemetry;
            var message = on ? text("LINK_MSG").replace("{LINK_TEXT}", TKA.escapeHtml(text("LINK_TEXT")))
                             : text("NO_TELEMETRY_MSG").replace("{NO_TELEMETRY_LINK_TEXT}",
                                                                TKA.escapeHtml(text("NO_TELEMETRY_LINK_TEXT")));
            message = message.replace("{URL}", TKA.escapeHtml(text("URL")));
            this.setText(".telemetry-header", on ? text("HEADER") : text("NO_TELEMETRY_HEADER"));
            this.setMarkup(".telemetry-message", "_MSG_", {MSG: TKA.markup(message)});
            var el = $(this._element);
            el.find(".telemetry-save, .telemetry-cancel").toggle(on);
            el.find(".telemetry-got-it").toggle(!on);
        },
        renderRows: function () {
            var item = this.itemTemplate();
            var rows = this._gauges.filter(function (g) { return g && g.gauge_localized_name; }).map(function (g) {
                return TKA.fillTemplate(item, {ICON: ICONS[g.gauge_name] || "icon-telemetry", NAME: g.gauge_localized_name,
                                               SWITCH_ID: switchId(g.gauge_name),
                                               CHECKED: g.visible === true ? "switch-checked" : ""});
            });
            var list = $(this._element).find(".telemetry-gauges");
            list.html(rows.join(""));
            list.css("opacity", this._has_telemetry ? 1 : 0.3);
            var current = this._template;
            var templates = $(this._element).find(".telemetry-templates");
            templates.html(this._templates.map(function (t) {
                return "<li class=\"telemetry-template" + (t.template_name === current ? " is-selected" : "") +
                       "\" data-template=\"" + TKA.escapeHtml(t.template_name) + "\">" +
                       TKA.escapeHtml(t.template_localized_name || t.template_name) + "</li>";
            }).join(""));
            templates.css("opacity", this._has_telemetry ? 1 : 0.3);
        },
        // The rows' switches as the modal's choice.
        choice: function () {
            return $(this._element).find(".telemetry-gauges .switch").map(function () {
                return {gauge_name: this.id.replace(/_/g, " "), visible: $(this).hasClass("switch-checked")};
            }).get();
        },
        save: function () {
            TKA.publish("userSelectGauge", {gauges: this.choice()}, true);
            this.close();
        },
        cancel: function () {
            this.renderRows();
            TKA.publish("userUpdateTelemetryEntryCancel", {});
            this.close();
        },
        onOpen: function () {
            this._paused_video = this._playing;
            if (this._paused_video) TKA.publish("userStopVideo", {});
        },
        onClose: function () {
            if (this._paused_video) TKA.publish("userStartVideo", {});
            this._paused_video = false;
        }
    });
});
