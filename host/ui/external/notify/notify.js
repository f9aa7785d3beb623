// Small notices on jQuery: $.notify(text, {className, autoHideDelay}) shows
// a notice (the text as text) at the top right that hides itself.
(function ($) {
    "use strict";
    if (!$) return;
    var box = null;
    $.notify = function (text, options) {
        options = typeof options === "string" ? {className: options} : options || {};
        if (!box || !box.parent().length) box = $('<div class="notifyjs-container"></div>').appendTo(window.document.body);
        var notice = $('<div class="notifyjs-notice"></div>').addClass("notifyjs-" + (options.className || "info")).text(String(text));
        notice.on("click", function () { notice.remove(); });
        box.append(notice);
        var delay = options.autoHideDelay === undefined ? 5000 : options.autoHideDelay;
        if (delay > 0) window.setTimeout(function () { notice.remove(); }, delay);
        return notice;
    };
    $.fn.notify = function (text, options) { $.notify(text, options); return this; };
})(window.jQuery);
