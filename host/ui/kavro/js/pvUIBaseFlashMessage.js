// KavroUIBaseFlashMessage: a message bar over the page. flash(text,
// level, actions) shows the text as text (string-table values as markup)
// with one button per action {label, topic, data}; clicking one publishes
// its topic; it hides after timeoutMs when that is set. onDismiss() runs
// when the user closes it.
KavroApp.createClass("child", "KavroUIBaseFlashMessage", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var $ = window.jQuery;
    return Base.extend({
        timeoutMs: 0,
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            this._element.classList.add("kavro-flash");
            this.hide();
        },
        render: function () {
            this._element.innerHTML = '<span class="flash-text"></span><span class="flash-actions"></span>' +
                '<span class="flash-close icon icon-close"></span>';
            return this;
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            $(this._element).on("click", ".flash-close", function () {
                self.hide();
                self.onDismiss();
            });
            $(this._element).on("click", ".flash-action", function () {
                var a = self._actions[Number(this.getAttribute("data-index"))];
                if (a && a.topic) TKA.publish(a.topic, a.data || {}, true);
                self.hide();
            });
        },
        onDismiss: function () {},
        flash: function (text, level, actions) {
            var self = this;
            this._actions = actions || [];
            this._element.setAttribute("data-level", level || "info");
            $(this._element).find(".flash-text").html(TKA.toMarkup(text));
            var box = $(this._element).find(".flash-actions").empty();
            this._actions.forEach(function (a, i) {
                $('<a class="flash-action"></a>').attr("data-index", i).html(TKA.toMarkup(a.label)).appendTo(box);
            });
            this.show();
            if (this._timer) window.clearTimeout(this._timer);
            if (this.timeoutMs) this._timer = window.setTimeout(function () { self.hide(); }, this.timeoutMs);
        }
    });
});
