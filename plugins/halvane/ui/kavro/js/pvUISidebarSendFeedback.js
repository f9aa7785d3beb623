// KavroUISidebarSendFeedback: the feedback button at the foot of the sidebar
// (settings and devices pages). Its data attribute holds the survey's
// address from the media library's string table (SIDE_BAR.FEEDBACK_URL); a
// click opens that address in the browser through the host.
KavroApp.createClass("child", "KavroUISidebarSendFeedback", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {
                FEEDBACK: TKA.localize("PLUGIN_LABELS.FEEDBACK", TKA._MEDIA_PLUGIN_NAME),
                FEEDBACK_URL: TKA.localize("SIDE_BAR.FEEDBACK_URL", TKA._MEDIA_PLUGIN_NAME)
            };
        },
        onClick: function () {
            var url = window.jQuery(this._element).find(".sidebar-feedback").attr("data-url");
            if (url) TKA.Interop().openUrl(url);
        }
    });
});
