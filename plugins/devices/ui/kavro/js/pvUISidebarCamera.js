// KavroUISidebarCamera: the sidebar entry of one camera or card, made by
// KavroUISidebarCameraContainer with the device's record. It shows the
// device's name, cataloguing, import progress with a file counter, and
// delete progress; a click puts the device in view on the devices page, or
// switches to the devices page on it from any other page. Names and numbers
// from the service go in as text.
KavroApp.createClass("child", "KavroUISidebarCamera", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-devices:/kavro/html/",
        eventsOfInterest: ["click"],
        // The view the entry's device is shown in.
        viewName: function () { return this._k.CAMERA_VIEW; },
        templateText: function () {
            var given = this.options.templateText;
            return typeof given === "string" ? given : Base.prototype.templateText.call(this);
        },
        template: function () {
            return {
                DEVICE_ID: this._element.id,
                IMPORT_CANCELED: TKA.localize("SIDE_BAR.IMPORT_CANCELED", TKA._DEVICE_PLUGIN_NAME),
                INITIALIZING_IMPORT: TKA.localize("PLUGIN_LABELS.INITIALIZING_IMPORT", TKA._DEVICE_PLUGIN_NAME)
            };
        },
        init: function (element, options) {
            this.record = options && options.record || {};
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants);
            Base.prototype.init.call(this, element, options);
            $(this._element).find(".sidebar-items--icon").attr("class", "sidebar-items--icon " + this.iconClass());
            this.showTitle();
        },
        iconClass: function () {
            return this.record.device_type === this._k.SD_CARD ? "icon icon-sdcard fa-fw" : "icon icon-devices fa-fw";
        },
        titleText: function () { return this.record.friendly_name; },
        showTitle: function () { this.setText(".sidebar-items--title", this.titleText()); },
        // handler(record) for topic when the record is this entry's device;
        // the record becomes the entry's own.
        onOwn: function (topic, handler) {
            this.subscribe(topic, function (record) {
                if (!record || record.device_id !== this.record.device_id) return;
                this.record = record;
                handler.call(this, record);
            });
        },
        blocks: function () { return $(this._element).find(".sidebar-item--progressbar-wrapper"); },
        block: function (i) { return this.blocks().eq(i); },
        initializeListeners: function () {
            var k = this._k;
            this.onOwn(k.MODEL_UPDATE_SETTINGS, this.showTitle);
            this.onOwn(k.MODEL_CONNECT_CAMERA, this.showTitle);
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                var own = d && (d.view === k.CAMERA_VIEW || d.view === k.DEVICE_VIEW) && d.metadata &&
                          d.metadata.device_id === this.record.device_id;
                this.setActive(!!own);
            });
            this.initializeProgressListeners();
        },
        initializeProgressListeners: function () {
            var k = this._k;
            var show = function (i, shown) { return function () { this.block(i).toggleClass("hidden", !shown); }; };
            this.onOwn(k.MODEL_BEGIN_CATALOG, show(0, true));
            this.onOwn(k.MODEL_FINISH_CATALOG, show(0, false));
            this.onOwn(k.MODEL_DISCOVERY_PROGRESS, function (record) {
                this.setBar(0, Math.min(Math.floor(100 * record.discovery_progress_percent), 100));
            });
            this.subscribe(k.MODEL_DISCONNECT_CAMERA, function (d) {
                if (d && d.device_id === this.record.device_id)
                    $(this._element).find(".initial-load-status").addClass("hidden");
            });
            this.onOwn(k.MODEL_BEGIN_IMPORT, function () {
                this.block(1).removeClass("hidden");
                $(this._element).find(".sidebar-import-canceled").addClass("hidden");
            });
            [k.MODEL_FINISH_IMPORT, k.MODEL_FINISH_ERROR_IMPORT, k.MODEL_CANCEL_IMPORT].forEach(function (topic) {
                this.onOwn(topic, show(1, false));
            }, this);
            this.onOwn(k.MODEL_BEGIN_DELETE, show(2, true));
            [k.MODEL_FINISH_DELETE, k.MODEL_FINISH_DELETE_ERROR].forEach(function (topic) {
                this.onOwn(topic, show(2, false));
            }, this);
            this.onOwn(k.MODEL_PUBLISH_PROGRESS, this.showProgress);
        },
        setBar: function (i, percent) {
            this.block(i).find(".sidebar-progress--bar").css("width", percent + "%").attr("data-value", percent);
        },
        showProgress: function (record) {
            if (record.importing) {
                this.setBar(1, Math.min(record.import_progress_percent, 100));
                $("." + this._element.id + "-item-count").html(this.counterMarkup(record));
            } else if (record.deleting) {
                this.setBar(2, Math.min(record.delete_progress_percent, 100));
            }
        },
        counterMarkup: function (record) {
            var e = TKA.escapeHtml;
            if (record.current_file_number <= record.files_for_import) {
                return '<span class="large-numbers--callout">' + e(record.current_file_number) + "</span> / " +
                       e(record.files_for_import) + '<span class="large-numbers--small-text"> ' +
                       e(TKA.localize("PLUGIN_LABELS.ITEMS", TKA._DEVICE_PLUGIN_NAME)) + "</span>";
            }
            return '<span class="large-numbers--small-text">' +
                   e(TKA.localize("PLUGIN_LABELS.IMPORT_COMPLETE", TKA._DEVICE_PLUGIN_NAME)) + "</span>";
        },
        setActive: function (active) {
            $(this._element).find(".sidebar-items--item").toggleClass("is-active", active);
        },
        onClick: function (e) {
            if ($(e.target).closest(".import-cancel-button").length) return;
            if (TKA.getPluginName() === TKA._DEVICE_PLUGIN_NAME) {
                this.publish(this._k.USER_CHANGE_VIEW, {view: this.viewName(), metadata: this.record}, true);
                this.setActive(true);
            } else {
                this.publish(this._k.SWITCH_APP, {target: TKA._DEVICE_PLUGIN_NAME,
                                                  data: {device_id: this.record.device_id}}, true);
            }
        }
    });
});
