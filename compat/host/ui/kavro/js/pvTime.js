// KavroTime: durations as the pages show them.
KavroApp.createClass("base", "KavroTime", function () {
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
        pad: pad
    };
});
