// KavroUIBumpersSourceBinItem: one outro of the catalog as a tile: its
// banner and its title in the user's language (as text). Only items of
// type "outro" are drawn; others leave the tile empty. A click selects the
// outro ("userSelectBumper" with the item); the tile of the selected item
// carries "is-selected".
KavroApp.createClass("child", "KavroUIBumpersSourceBinItem", function (TKA) {
    var $ = window.jQuery;
    var H = TKA.KavroUIBumpersHelpers;
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        item: function () { return this.options.item || null; },
        isOutro: function () { return !!this.item() && this.item().type === "outro"; },
        render: function () {
            if (!this.isOutro()) {
                this._element.innerHTML = "";
                this._element.classList.add("bumper-tile--empty");
                return this;
            }
            TKA.KavroUIBaseComponent.prototype.render.call(this);
            var item = this.item();
            $(this._element).find(".bumper-tile-image").attr("src", H.bannerUrl(item));
            this.setText(".bumper-tile-title", H.localText(item.display_title));
            return this;
        },
        onClick: function () {
            if (!this.isOutro()) return;
            this.publish("userSelectBumper", this.item(), true);
            return false;
        },
        select: function (selected) {
            var item = this.item();
            var mine = !!item && !!selected && String(item.id) === String(selected.id);
            $(this._element).find(".bumper-tile").toggleClass("is-selected", mine);
            this._element.classList.toggle("is-selected", mine);
        },
        initializeListeners: function () {
            this.subscribe("userSelectBumper", this.select);
            this.subscribe("modelSelectBumper", this.select);
        }
    });
});
