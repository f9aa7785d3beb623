// KavroUIBumpersHelpers: what the outro chooser's components share about a
// catalog item: its text in the user's language and the address of its
// banner.
KavroApp.createClass("base", "KavroUIBumpersHelpers", function (TKA) {
    var DRIVE = /^[A-Za-z]:$/;
    return {
        NO_BUMPER_ID: -1,
        // The text of a language map for the preferred language, else for
        // the default language, else "".
        localText: function (map) {
            if (!map || typeof map !== "object") return "";
            var preferred = map[TKA.getPreferredLanguage()];
            if (typeof preferred === "string" && preferred) return preferred;
            var fallback = map[TKA.getDefaultLanguage()];
            return typeof fallback === "string" ? fallback : "";
        },
        // A "file://" address of a local path written with slashes,
        // backslashes or vertical bars: the path's segments joined with
        // slashes, each percent-encoded (so that a space, "#" or "?" in a
        // folder name stays part of the path), and a path that begins with a
        // drive letter and a colon rooted with a "/".
        fileUrl: function (path) {
            var segments = String(path === undefined || path === null ? "" : path).split(/[\\|\/]/);
            var encoded = segments.map(function (segment, i) {
                return i === 0 && DRIVE.test(segment) ? segment : encodeURIComponent(segment);
            });
            var joined = encoded.join("/");
            return "file://" + (DRIVE.test(segments[0]) ? "/" : "") + joined;
        },
        // The banner address of a catalog item.
        bannerUrl: function (item) {
            return this.fileUrl(String(item.folder_path || "") + "/" + String(item.banner || ""));
        }
    };
});
