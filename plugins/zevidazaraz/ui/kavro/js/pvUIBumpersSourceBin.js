// KavroUIBumpersSourceBin: one tile per outro of the catalog, in the
// catalog's order, made when the bumpers model publishes it.
KavroApp.createClass("child", "KavroUIBumpersSourceBin", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        initializeListeners: function () {
            this.subscribe("modelPublishBumpers", function (model) {
                if (!model || typeof model.getCatalogIds !== "function") return;
                var bin = this._element.querySelector(".bumpers-source-bin") || this._element;
                model.getCatalogIds().forEach(function (id, serial) {
                    var holder = window.document.createElement("div");
                    holder.id = "KavroUIBumpersSourceBinItem" + serial;
                    bin.appendChild(holder);
                    var tile = this.appendChildMolecule("KavroUIBumpersSourceBinItem", holder,
                                                        {item: model.getCatalogItem(id)});
                    tile.wireEvents();
                }, this);
            });
        }
    });
});
