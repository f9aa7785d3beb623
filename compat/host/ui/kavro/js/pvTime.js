// KavroTime: durations and dates as the pages show them.
KavroApp.createClass("base", "KavroTime", function () {
    var MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                  "November", "December"];
    function pad(n, width) {
        var s = String(Math.floor(n));
        while (s.length < width) s = "0" + s;
        return s;
    }
    return {
        // "m:ss", or "h:mm:ss" from an hour on; negative and invalid as 0.
        formatSeconds: function (seconds) {
            var t = Number(seconds);
            if (!isFinite(t) || t < 0) t = 0;
            t = Math.floor(t);
            var h = Math.floor(t / 3600), m = Math.floor((t % 3600) / 60), s = t % 60;
            return h ? h + ":" + pad(m, 2) + ":" + pad(s, 2) : m + ":" + pad(s, 2);
        },
        // Frames at scale/rate frames per second to seconds.
        framesToSeconds: function (frames, rate, scale) {
            return scale ? frames * rate / scale : 0;
        },
        // The date of an eight-digit "YYYYMMDD" text as "MMMM D, YYYY"
        // ("May 1, 2016"); empty for any other text or a day the month does
        // not have.
        formatLongDate: function (text) {
            var m = /^(\d{4})(\d{2})(\d{2})$/.exec(String(text === undefined || text === null ? "" : text));
            if (!m) return "";
            var year = Number(m[1]), month = Number(m[2]), day = Number(m[3]);
            var date = new Date(Date.UTC(year, month - 1, day));
            if (month < 1 || month > 12 || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return "";
            return MONTHS[month - 1] + " " + day + ", " + m[1];
        },
        // The one time object of the page (this table).
        getInstance: function () { return this; },
        pad: pad
    };
});
