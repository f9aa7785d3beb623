// KavroUIMediaInfo: the facts of one media item in the info modal: file
// name, type, creation date, size, length, resolution with frame rate,
// megapixels, frame count and bitrate. fill(media) fills it from a media
// object (the model's, the thumbnail's or the context menu's); the texts
// are made by the functions of KavroUIMediaInfo.format, which the player
// page's copy of this module shares.
//
// Sizes count in thousands on macOS and in 1024s elsewhere, as the systems'
// file browsers do.
KavroApp.createClass("child", "KavroUIMediaInfo", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    var MAC = String(window.navigator.platform || "").toUpperCase().indexOf("MAC") >= 0;
    var SIZE_DIVISOR = MAC ? 1000 : 1024;
    var MAX_NAME = 48;
    var ICONS = {video: "icon icon-video", timelapse: "icon icon-timelapsetoplevel", burst: "icon icon-burst",
                 photo: "icon icon-photo"};
    var TYPE_TEXTS = {video: "MEDIA_TYPE.VIDEO", photo: "MEDIA_TYPE.PHOTO", timelapse: "MEDIA_TYPE.TIMELAPSE",
                      burst: "MEDIA_TYPE.BURST"};

    function startsWithHttp(path) {
        return typeof path === "string" && path.substring(0, 4).toLowerCase() === "http";
    }
    function present(value) {
        return value !== undefined && value !== null && value !== "" && Number(value) !== 0 && isFinite(Number(value));
    }
    function pad2(n) { return (n < 10 ? "0" : "") + n; }

    // value with three significant digits, never in exponent form (a
    // value of a thousand or more, which 1024s allow, keeps its digits).
    function threeDigits(value) {
        var whole = String(Math.floor(Math.abs(value))).length;
        return value.toFixed(Math.max(0, 3 - whole));
    }

    var format = {
        // "0 Byte", or the size in the largest unit that keeps the value
        // at 1 or more.
        size: function (bytes, divisor) {
            var b = Number(bytes);
            var units = TKA.KavroMediaConstants.FILE_SIZE_UNITS;
            if (!isFinite(b) || b <= 0) return "0 Byte";
            var d = divisor || SIZE_DIVISOR;
            var i = Math.min(Math.max(Math.floor(Math.log(b) / Math.log(d)), 0), units.length - 1);
            return threeDigits(b / Math.pow(d, i)) + " " + units[i];
        },
        // "m:ss" or "hh:mm:ss" of the whole seconds (the host's rounding);
        // nothing shorter than a second.
        length: function (duration) {
            var t = Math.max(TKA.KavroTime.wholeSeconds(duration), 1);
            var h = Math.floor(t / 3600), m = Math.floor((t % 3600) / 60), s = t % 60;
            return (h > 0 ? pad2(h) + ":" + pad2(m) : String(m)) + ":" + pad2(s);
        },
        // The resolution's name (with " S" for SpanVue) and, when the rates
        // are known, a line break and the frames per second.
        resolution: function (media) {
            var width = Number(media.width), height = Number(media.height);
            var name;
            if (height <= 1440) {
                name = height === 480 ? "WVGA" : width === 2704 ? "2.7K (17:9)" : String(height);
            } else {
                name = {2704: "2.7K", 3840: "4K", 4096: "4K (17:9)"}[width] || String(width);
            }
            if (media.is_spanvue === true) name += " S";
            var html = TKA.escapeHtml(name);
            if (present(media.frame_rate) && present(media.frame_scale)) {
                var fps = Number(media.frame_scale) / Number(media.frame_rate);
                html += "<br>" + (fps === 12.5 ? "12.5" : String(Math.round(fps))) + " FPS";
            }
            return html;
        },
        megapixels: function (width, height) {
            return (Number(width) * Number(height) / 1000000).toFixed(1) + " MP";
        },
        // The bits per second as markup, or null when there is nothing to
        // show.
        bitrate: function (media) {
            if (startsWithHttp(media.path)) return null;
            var bits;
            if (present(media.bitrate)) bits = Number(media.bitrate);
            else if (present(media.file_size_bytes) && present(media.duration))
                bits = Math.round(Number(media.file_size_bytes) * 8 / Number(media.duration));
            else return null;
            if (bits <= 0) return "0 bits";
            var prefixes = TKA.KavroMediaConstants.FILE_SIZE_UNITS_PREFIX;
            var i = Math.min(Math.max(Math.floor(Math.log(bits) / Math.log(1024)), 0), prefixes.length - 1);
            return Math.round(bits / Math.pow(1024, i)) + " " + prefixes[i] + '<span class="lowercase">b/s</span>';
        },
        // The last part of a path, at most 48 characters.
        fileName: function (path) {
            var parts = String(path || "").split(/[\/\\]/);
            var name = parts[parts.length - 1];
            return name.length > MAX_NAME ? name.substring(0, MAX_NAME - 3) + "..." : name;
        },
        created: function (media) {
            var value = media.timestamp !== undefined && media.timestamp !== null ? media.timestamp : media.date;
            var date = window.moment && value !== undefined && value !== null && value !== ""
                ? window.moment(String(value), window.moment.ISO_8601) : null;
            return date && date.isValid() ? date.format("YYYY-MM-DD") : text("FILE_INFO.INVALID_DATE");
        }
    };

    var Info = Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () {
            return {TYPE: text("FILE_INFO.TYPE"), CREATED: text("FILE_INFO.CREATED"), SIZE: text("FILE_INFO.SIZE"),
                    LENGTH: text("FILE_INFO.LENGTH"), RESOLUTION: text("FILE_INFO.RESOLUTION"),
                    MEGAPIXELS: text("FILE_INFO.MEGAPIXELS"), ITEMCOUNT: text("FILE_INFO.ITEMCOUNT"),
                    BITRATE: text("FILE_INFO.BITRATE")};
        },
        item: function (name) { return $(this._element).find(".show-info-" + name); },
        setItem: function (name, value, markup) {
            var item = this.item(name);
            if (value === null || value === undefined) return item.hide();
            item.show();
            var field = item.find(".show-info-value");
            if (markup) field.html(value);
            else field.text(value);
        },
        // Fills the body from a media object.
        fill: function (media) {
            media = media || {};
            var type = media.type;
            var still = type === TKA._k.MEDIA_PHOTO || type === TKA._k.MEDIA_BURST || type === TKA._k.MEDIA_TIMELAPSE;
            var video = type === TKA._k.MEDIA_VIDEO;
            this.setItem("length", video ? format.length(media.duration) : null);
            this.setItem("resolution", video ? format.resolution(media) : null, true);
            this.setItem("bitrate", video ? format.bitrate(media) : null, true);
            this.setItem("megapixels", still ? format.megapixels(media.width, media.height) : null);
            this.setItem("itemcount", still && Number(media.item_count) > 1 ? String(media.item_count) : null);

            var url = $(this._element).find("#show-info-url");
            if (startsWithHttp(media.path)) {
                url.hide();
            } else {
                url.show();
                url.find(".show-info-file-name").text(format.fileName(media.path));
            }

            var size = null;
            if (type === TKA._k.MEDIA_BURST || type === TKA._k.MEDIA_TIMELAPSE) {
                size = format.size(media.total_size);
            } else if (present(media.file_size_bytes) || (typeof media.file_size === "number" && media.file_size !== 0)) {
                size = format.size(typeof media.file_size === "number" ? media.file_size : media.file_size_bytes);
            }
            this.setItem("size", size);

            this.setItem("type", TYPE_TEXTS[type] ? text(TYPE_TEXTS[type]) : String(type || ""));
            this.item("type").find(".show-info-icon").attr("class", "show-info-icon " + (ICONS[type] || ""));
            this.setItem("created", format.created(media));
        }
    });
    Info.format = format;
    return Info;
});
