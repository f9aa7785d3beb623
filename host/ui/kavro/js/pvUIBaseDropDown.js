// KavroUIBaseDropDown: a selector of options {value, label}. Labels are
// text unless they are string-table values. Picking an option selects it,
// closes the list and calls onSelect(value).
KavroApp.createClass("child", "KavroUIBaseDropDown", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var $ = window.jQuery;
    return Base.extend({
        init: function (element, options) {
            this._options = [];
            this._selected = null;
            Base.prototype.init.call(this, element, options);
            this._element.classList.add("kavro-dropdown");
        },
        render: function () {
            this._element.innerHTML = '<div class="dropdown-selected"></div><ul class="dropdown-list" style="display:none"></ul>';
            this.renderOptions();
            return this;
        },
        setOptions: function (options, selected) {
            this._options = options || [];
            this._selected = selected !== undefined ? selected : this._options.length ? this._options[0].value : null;
            this.renderOptions();
        },
        renderOptions: function () {
            var self = this;
            var list = $(this._element).find(".dropdown-list").empty();
            this._options.forEach(function (o, i) {
                $('<li class="dropdown-option"></li>').attr("data-index", i).html(TKA.toMarkup(o.label)).appendTo(list);
            });
            var current = this._options.filter(function (o) { return o.value === self._selected; })[0];
            $(this._element).find(".dropdown-selected").html(current ? TKA.toMarkup(current.label) : "");
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            $(this._element).on("click", ".dropdown-selected", function () { self.toggleList(); });
            $(this._element).on("click", ".dropdown-option", function () {
                self.select(self._options[Number(this.getAttribute("data-index"))].value);
            });
        },
        isListOpen: function () { return $(this._element).find(".dropdown-list").css("display") !== "none"; },
        toggleList: function () { $(this._element).find(".dropdown-list").toggle(); },
        value: function () { return this._selected; },
        select: function (value) {
            this._selected = value;
            $(this._element).find(".dropdown-list").hide();
            this.renderOptions();
            this.onSelect(value);
        },
        onSelect: function () {}
    });
});
