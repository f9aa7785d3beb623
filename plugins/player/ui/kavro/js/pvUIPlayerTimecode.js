// KavroUIPlayerTimecode: the player page's elapsed-time label. This module
// holds its time format, which the HLS player page shares: t =
// floor(position × duration) seconds as "h:mm:ss" with hours, else "m:ss"
// (minutes unpadded, seconds two digits).
KavroApp.createClass("child", "KavroUIPlayerTimecode", function (TKA) {
    var Component = TKA.KavroUIBaseComponent.extend({});
    // Returns: the label of a normalized position in a source of duration
    // seconds; a position or duration that is no number counts as 0.
    Component.formatElapsed = function (position, duration) {
        var p = Number(position), d = Number(duration);
        var t = isFinite(p) && isFinite(d) ? Math.floor(p * d) : 0;
        return TKA.KavroTime.formatSeconds(t);
    };
    return Component;
});
