// KavroUIDeviceImage: the picture of the device in view, as a class on the
// picture's inner element (the style sheet "halvane.css" draws each). A
// memory card is looked up as "SD Card", any other device by its model, or
// by its type when the model is empty; a model of a family takes the
// family's picture, any other a camera's.
KavroApp.createClass("child", "KavroUIDeviceImage", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    // One class per camera model name the device service reports, and the
    // accessories and cards.
    var PICTURES = {
        "SD Card": "device-image--sd-card",
        "brivo": "device-image--brivo",
        "dravogrip": "device-image--trebulon",
        "ZEPH HD": "device-image--zeph-hd",
        "ZEPH2": "device-image--zeph2",
        "ZEPH3 White": "device-image--zeph3-white",
        "ZEPH3 Black": "device-image--zeph3-black",
        "ZEPH4 Silver": "device-image--zeph4-silver",
        "ZEPH4 Black": "device-image--zeph4-black",
        "ZEPH5 Black": "device-image--zeph5-black",
        "ZEPH5 Session": "device-image--zeph5-session"
    };
    // A model without a picture of its own takes its family's ("Kavro Trail
    // 4" is of the "Kavro Trail" family), else a camera's: every device
    // shows a picture.
    var FAMILIES = [["Kavro Trail", "device-image--trail"]];
    var CAMERA = "device-image--camera";
    function pictureOf(name) {
        if (PICTURES.hasOwnProperty(name)) return PICTURES[name];
        for (var i = 0; i < FAMILIES.length; ++i)
            if (String(name || "").indexOf(FAMILIES[i][0]) === 0) return FAMILIES[i][1];
        return name ? CAMERA : null;
    }
    var ALL = Object.keys(PICTURES).map(function (n) { return PICTURES[n]; })
        .concat(FAMILIES.map(function (f) { return f[1]; }), [CAMERA]);
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW, this._k.DEVICE_VIEW], this.showPicture);
        },
        showPicture: function (view, record) {
            var name = record.device_type === this._k.SD_CARD ? "SD Card" : record.device_model || record.device_type;
            var picture = pictureOf(name);
            if (!picture) return;
            var inner = $(this._element).find(".device-image--inner");
            ALL.forEach(function (c) { inner.removeClass(c); });
            inner.addClass(picture);
        }
    }));
});
