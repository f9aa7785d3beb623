// A page made only of the framework: a controller with two models and a
// view, a component from a template, a modal and a drop-down.
KavroApp.createClass("child", "KavroTestController", function (TKA) {
    return TKA.KavroController.extend({
        _dependencies: {KavroTestFileModel: false, KavroTestSettingsModel: false, KavroTestView: false},
        initializeViews: function () { this._views.main = new TKA.KavroTestView(); },
        initializeModels: function () {
            this._models.files = new TKA.KavroTestFileModel();
            this._models.settings = new TKA.KavroTestSettingsModel();
        }
    });
});
KavroApp.createClass("child", "KavroTestFileModel", function (TKA) {
    return TKA.KavroModel.extend({
        init: function () {
            TKA.KavroModel.prototype.init.call(this);
            this.subscribe("userChooseFile", function () {
                var path = this.System().getSourceFile();
                TKA.publish("modelFileChosen", {name: path.split("/").pop(), path: path});
            });
            this.waitForInitialization(["qkavroapp"], function () { this.systemReady(); });
        }
    });
});
KavroApp.createClass("child", "KavroTestSettingsModel", function (TKA) {
    return TKA.KavroModel.extend({
        init: function () {
            TKA.KavroModel.prototype.init.call(this);
            TKA.Menu().setMenuOptions([TKA._k.MENU.PLAY, TKA._k.MENU.CLIP]);
            this.systemReady();
        }
    });
});
KavroApp.createClass("child", "KavroTestView", function (TKA) {
    return TKA.KavroView.extend({htmlPrefix: "qrc-test:/hostpages/html/"});
});
KavroApp.createClass("child", "KavroUITestCard", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["click"],
        fileName: "",
        template: function () {
            return {
                TITLE: TKA.localize("TEST.TITLE"),
                UNIT: TKA.localize("TEST.TEMPERATURE"),
                OPEN: TKA.localize("TEST.OPEN"),
                FILE: this.fileName
            };
        },
        initializeListeners: function () {
            this.subscribe("modelFileChosen", function (d) {
                this.fileName = d.name;
                this.render();
            });
        },
        onClick: function (e) {
            if (window.jQuery(e.target).closest(".open-modal").length) TKA.publish("userOpenTestModal", {});
        }
    });
});
KavroApp.createClass("grandchild", "KavroUITestModal", function (TKA) {
    return TKA.KavroUIBaseModal.extend({
        template: function () { return {TEXT: TKA.localize("TEST.MODAL_TEXT"), CLOSE: TKA.localize("TEST.CLOSE")}; },
        initializeListeners: function () {
            this.subscribe("userOpenTestModal", function () { this.open(); });
        }
    });
});
KavroApp.createClass("grandchild", "KavroUITestDropDown", function (TKA) {
    return TKA.KavroUIBaseDropDown.extend({
        initializeListeners: function () {
            this.subscribe(TKA._k.PLUGIN_READY, function () {
                this.setOptions([{value: "1080", label: "1080p"}, {value: "720", label: "720p"}]);
            });
        },
        onSelect: function (value) { TKA.publish("userPickResolution", {value: value}, true); }
    });
});
