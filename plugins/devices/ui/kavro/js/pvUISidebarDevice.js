// KavroUISidebarDevice: the sidebar entry of one accessory (device types
// "brivo" and "dravogrip"): its type as title and its own icon; a click
// puts it in view as KavroUISidebarCamera does, on the accessory view.
KavroApp.createClass("grandchild", "KavroUISidebarDevice", function (TKA) {
    var Base = TKA.KavroUISidebarCamera;
    return Base.extend({
        viewName: function () { return this._k.DEVICE_VIEW; },
        template: function () { return {NAME: this.record.device_type}; },
        iconClass: function () {
            return this.record.device_type === this._k.BRIVO ? "icon icon-vorten fa-fw" : "icon icon-trebulon fa-fw";
        },
        titleText: function () { return this.record.device_type; },
        initializeProgressListeners: function () {}
    });
});
