// KavroUIPhotoViewer: the photo view: the carousel buttons, the photo area
// ("photo-viewer", which wears the source's rotation class) with the image
// area "photo" and the spotmark badge, and the photo action bar.
//
// The image is the image area's background. A local photo is read through
// its file address plus "?t=" and the time, so that a photo just rotated
// is not taken from the cache; a cloud photo ("file_path" beginning with
// "http") is read from its address with the host's loader animation behind
// it. The address is percent-encoded per path segment (so "#" and "?" in a
// name stay part of it) with "'" as "%27", and written into the style as a
// quoted CSS string: names such as "IMG (1).jpg" or "it's.jpg" load too.
KavroApp.createClass("grandchild", "KavroUIPhotoViewer", function (TKA) {
    var $ = window.jQuery;
    var CLOUD_LOADER = "qrc:/kavro/images/cloud_media_loader.gif";

    function isWindows() { return /Windows/.test(window.navigator.userAgent); }

    // A text as a double-quoted CSS string.
    function cssString(text) {
        return '"' + String(text).replace(/[\\"]/g, "\\$&").replace(/[\n\r\f]/g, function (c) {
            return "\\" + c.charCodeAt(0).toString(16) + " ";
        }) + '"';
    }

    // The address of a local path: each segment percent-encoded.
    function fileAddress(path) {
        var prefix = "file://";
        if (isWindows()) {
            path = path.replace(/\\/g, "/");
            prefix = "file:///";
        }
        return prefix + path.split("/").map(encodeURIComponent).join("/") + "?t=" + Date.now();
    }

    function photoAddress(path) {
        var address = /^http/.test(path) ? encodeURI(path) : fileAddress(path);
        return address.replace(/'/g, "%27");
    }

    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        onSource: "photo",
        startHidden: true,
        isPhoto: function () { return TKA.KavroUIPlayer.isPhoto(this.source); },
        photoArea: function () { return this._element.querySelector(".photo"); },
        badge: function () { return $(this._element).find(".spotmark-button"); },
        sourceChanged: function (source) {
            if (!this.isPhoto()) return;
            this.load(String(source.file_path || ""));
            TKA.KavroUIPlayer.setRotation(source.rotation, this._element.querySelector(".photo-viewer"));
            this.badge().toggle(Array.isArray(source.tags) && source.tags.length > 0);
        },
        load: function (path) {
            var layers = ["url(" + cssString(photoAddress(path)) + ")"];
            if (/^http/.test(path)) layers.push("url(" + cssString(CLOUD_LOADER) + ")");
            this.photoArea().style.backgroundImage = layers.join(", ");
        },
        listen: function (k) {
            this.subscribe(k.MODEL_SET_SPOTMARKS, function () {
                if (this.isPhoto()) this.badge().show();
            });
            this.subscribe(k.SWITCH_APP, function () { this.photoArea().style.backgroundImage = ""; });
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, function () { this.hide(); });
        }
    });
});
