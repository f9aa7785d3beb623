// KavroUIStoryPreviewModal: an empty cover over the page's upper half
// while the story preview plays, so that nothing there is clicked. The
// video surface stays shown under it: the cover lies beside the frame, not
// over it, so it does not announce itself as a modal.
KavroApp.createClass("grandchild", "KavroUIStoryPreviewModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        template: true,
        opensOn: {userPreviewStoryboard: function () {}},
        closesOn: {userPauseStoryboard: true},
        listen: function () {
            this.open = function () {
                if (this._open) return;
                this._open = true;
                this.show();
            };
            this.close = function () {
                if (!this._open) return;
                this._open = false;
                this.hide();
            };
        }
    });
});
