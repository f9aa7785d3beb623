// The host's page framework: the one script a page loads for it, after the
// page libraries (jQuery first) and before its own modules:
//
//     <script src="qrc-desktop:/kavro/js/pvFramework.js"></script>
//
// It writes a script tag for each framework file below, from the folder it
// was itself loaded from, in this order, at its own place in the page; they
// run before the page's next script. KavroApp.frameworkFiles lists them.
(function (window, document) {
    "use strict";
    var files = [
        "tags.library.js",
        "pvMoleculeFramework.js",
        "pvDesktopAppPlugin.js",
        "pvController.js",
        "pvMenu.js",
        "pvModel.js",
        "pvView.js",
        "pvUIBaseComponent.js",
        "pvUIBaseModal.js",
        "pvUIBaseDropDown.js",
        "pvUIBaseFlashMessage.js",
        "pvAnalytics.js",
        "pvAnalyticsConstants.js",
        "pvAnalyticsCommon.js",
        "pvDate.js",
        "pvSynchronousChannel.js",
        "pvTime.js",
        "pvUrl.js",
        "pvValid.js",
        "pvAlertModel.js",
        "pvIdentityModel.js",
        "pvUIAbout.js",
        "pvUIAccountSettingsButton.js",
        "pvUIHeader.js",
        "pvUIHeaderBackButton.js",
        "pvUIHeaderUserInfo.js",
        "pvUIHeaderUserMenu.js",
        "pvUIHeaderMediaEditorToggle.js",
        "pvUILoginButton.js",
        "pvUILogoutButton.js",
        "pvUISettingsButton.js",
        "pvAlertLookup.js",
        "pvUIAlertButton.js",
        "pvUIAlertCtaModal.js",
        "pvUIAlertCard.js",
        "pvUIAlert.js",
        "pvUINotificationList.js",
        "pvUINotification.js",
        "pvUISoftwareUpdateConfirmButton.js",
        "pvUISoftwareUpdateModal.js"
    ];
    var scripts = document.getElementsByTagName("script");
    var self = document.currentScript || scripts[scripts.length - 1];
    var folder = String(self.src).replace(/[?#].*$/, "").replace(/[^\/]*$/, "");
    var TKA = window.KavroApp = window.KavroApp || {};
    TKA.frameworkFiles = files.slice();
    files.forEach(function (file) {
        document.write('<script src="' + folder + file + '"></' + 'script>');
    });
})(window, document);
