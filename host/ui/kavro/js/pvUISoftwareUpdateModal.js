// KavroUISoftwareUpdateModal: offers the update the update service found
// (the settings object's UpdaterAvailableNow {"server_version"}); the
// confirm button inside it starts the update check and download.
KavroApp.createClass("grandchild", "KavroUISoftwareUpdateModal", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="modal-body"><h2>_TITLE_</h2><p class="update-version"></p>' +
            '<div class="KavroUISoftwareUpdateConfirmButton"></div><button class="modal-close">_LATER_</button></div>',
        template: function () {
            return {TITLE: TKA.localize("SOFTWARE_UPDATE.TITLE", TKA.className), LATER: TKA.localize("SOFTWARE_UPDATE.LATER", TKA.className)};
        },
        initializeListeners: function () {
            var self = this;
            var s = TKA.Settings();
            if (s && s.UpdaterAvailableNow && s.UpdaterAvailableNow.connect)
                s.UpdaterAvailableNow.connect(function (text) {
                    var d = {};
                    try { d = JSON.parse(text); } catch (e) {}
                    TKA.publish(TKA._k.MODEL_SOFTWARE_UPDATE, d, true);
                });
            this.subscribe(TKA._k.MODEL_SOFTWARE_UPDATE, function (d) {
                self.setText(".update-version", d && d.server_version || "");
                self.open();
            });
            this.subscribe(TKA._k.USER_START_SOFTWARE_UPDATE, function () {
                var settings = TKA.Settings();
                if (settings && settings.CheckForUpdatesNow) settings.CheckForUpdatesNow();
                self.close();
            });
        }
    });
});
