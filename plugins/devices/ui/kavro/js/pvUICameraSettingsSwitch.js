// KavroUICameraSettingsSwitch: what the two check boxes of the settings
// modal share. make(options) gives the component's members for one record
// member (options.member, "auto_import" or "auto_delete"), its element ids
// (options.box), its string-table texts (options.cameraText, cardText) and
// its analytics event (options.event, a KavroAnalyticsConstants key).
//
// The box follows the camera in view: it shows the record's value and the
// text for a card or a camera. A save sends its value, and the analytics
// event when the value changed; a cancel shows the last value again.
KavroApp.createClass("base", "KavroUICameraSettingsSwitch", function (TKA) {
    var $ = window.jQuery;
    return {
        make: function (options) {
            return $.extend({}, TKA.KavroUIDeviceComponentSupport, {
                template: function () {
                    return {CAMERA_TEXT: this.text(options.cameraText), CARD_TEXT: this.text(options.cardText)};
                },
                initializeListeners: function () {
                    this.setUpDeviceComponent();
                    var k = this._k;
                    this.cached = false;
                    this.followViews([k.CAMERA_VIEW], this.showRecord);
                    // Another camera's settings (an import folder that
                    // changed for all of them) leave this box alone.
                    this.onFollowed(k.MODEL_UPDATE_SETTINGS, this.showRecord);
                    this.subscribe(k.USER_PROVIDE_SETTINGS_VALUE, function (d) {
                        if (!d) return;
                        if (d.cancel) {
                            this.box().prop("checked", this.cached);
                        } else if (d.submit) {
                            var checked = this.box().prop("checked");
                            var value = {};
                            value[options.member] = checked;
                            this.publish(k.USER_PROVIDE_SETTINGS_VALUE, value, true);
                            if (checked !== this.cached) {
                                this.cached = checked;
                                new TKA.KavroAnalytics().send(TKA.KavroAnalyticsConstants[options.event],
                                                              {allow_flag: checked});
                            }
                        }
                    });
                },
                box: function () { return $(this._element).find("#" + options.box); },
                showRecord: function (view, record) {
                    record = record || view;
                    this.cached = !!record[options.member];
                    this.box().prop("checked", this.cached);
                    var card = record.device_type === this._k.SD_CARD;
                    $(this._element).find(".camera-text").toggle(!card);
                    $(this._element).find(".card-text").toggle(card);
                }
            });
        }
    };
});
