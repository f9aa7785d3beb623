// KavroUIMediaScrollToTop: the button that takes the grid back to its first
// items: a click publishes "userClickScrollToTop" and animates the grid's
// container to the top. While the container is scrolled away from the top,
// the button, the control bar and the container carry "is-scrolled" (the
// button shows, the bar shrinks).
KavroApp.createClass("child", "KavroUIMediaScrollToTop", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var SCROLLED = [".media-scroll-top", ".thumbnail-controls", ".thumbnail-grid-container"];
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            var self = this;
            $(this.container()).on("scroll", function () { self.markScrolled(); });
        },
        container: function () {
            return $(this._element).closest(".thumbnail-grid-container")[0] || window.document.body;
        },
        markScrolled: function () {
            $(SCROLLED.join(", ")).toggleClass("is-scrolled", this.container().scrollTop !== 0);
        },
        onClick: function (e) {
            // The grid around the button takes clicks beside its thumbnails
            // as a clearing of the selection.
            if (e) e.stopPropagation();
            this.publish(TKA.KavroMediaConstants.USER_CLICK_SCROLL_TO_TOP, {}, true);
            $(this.container()).animate({scrollTop: 0}, "slow");
            return false;
        }
    });
});
