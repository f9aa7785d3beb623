// KavroTime: durations and dates as the pages show them.
KavroApp.createClass("base", "KavroTime", function () {
    var MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                  "November", "December"];
    var WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
    // The UTC date of a "YYYY-MM-DD" day, or null when it names none.
    function dayOf(text) {
        var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(text === undefined || text === null ? "" : text));
        if (!m) return null;
        var year = Number(m[1]), month = Number(m[2]), day = Number(m[3]);
        var date = new Date(Date.UTC(year, month - 1, day));
        return date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? date : null;
    }
    function pad(n, width) {
        var s = String(Math.floor(n));
        while (s.length < width) s = "0" + s;
        return s;
    }
    // A duration in seconds rounded to the nearest whole second, the one
    // rounding every page's duration label uses (a 4.958 s clip reads 5 s in
    // the library, the player and the save modals); negative and invalid as 0.
    function wholeSeconds(seconds) {
        var t = Number(seconds);
        return isFinite(t) && t > 0 ? Math.round(t) : 0;
    }
    return {
        wholeSeconds: wholeSeconds,
        // "m:ss", or "h:mm:ss" from an hour on, of the whole seconds.
        formatSeconds: function (seconds) {
            var t = wholeSeconds(seconds);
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
            var date = m ? dayOf(m[1] + "-" + m[2] + "-" + m[3]) : null;
            return date ? MONTHS[date.getUTCMonth()] + " " + date.getUTCDate() + ", " + m[1] : "";
        },
        // A day "YYYY-MM-DD" (a longer stamp is cut to its day) as the
        // short date "MMM D, YYYY" ("Nov 2, 2026"), and its day of the week
        // ("Monday"); empty for any other text.
        formatShortDate: function (text) {
            var date = dayOf(text);
            return date ? MONTHS[date.getUTCMonth()].substring(0, 3) + " " + date.getUTCDate() + ", " +
                              date.getUTCFullYear()
                        : "";
        },
        dayOfWeek: function (text) {
            var date = dayOf(text);
            return date ? WEEKDAYS[date.getUTCDay()] : "";
        },
        // The one time object of the page (this table).
        getInstance: function () { return this; },
        pad: pad
    };
});
