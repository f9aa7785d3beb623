// KavroUIPlayerDuration: the player page's total-time label. This module
// holds its time format, which the HLS player page shares: the integer part
// of the duration in the elapsed label's format, a value of 0 or less (a
// duration under one second) counted as one second.
KavroApp.createClass("child", "KavroUIPlayerDuration", function (TKA) {
    var Component = TKA.KavroUIBaseComponent.extend({});
    // Returns: the label of a duration in seconds.
    Component.formatTotal = function (duration) {
        var d = Math.floor(Number(duration));
        if (!isFinite(d) || d <= 0) d = 1;
        return TKA.KavroTime.formatSeconds(d);
    };
    return Component;
});
