// KavroUIBaseModal: a component hidden until open(); opening and closing
// publish OPEN_MODAL and CLOSE_MODAL (synchronously, so the video surface
// hides before the modal shows). Elements with the class "modal-close"
// close it.
KavroApp.createClass("child", "KavroUIBaseModal", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            this._open = false;
            this._element.classList.add("kavro-modal");
            this.hide();
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            window.jQuery(this._element).on("click", ".modal-close", function () { self.close(); });
        },
        isOpen: function () { return this._open; },
        open: function (data) {
            if (this._open) return;
            this._open = true;
            TKA.publish(TKA._k.OPEN_MODAL, {modal: this.name}, true);
            this.show();
            this.onOpen(data);
        },
        close: function () {
            if (!this._open) return;
            this._open = false;
            this.hide();
            this.onClose();
            TKA.publish(TKA._k.CLOSE_MODAL, {modal: this.name}, true);
        },
        onOpen: function () {},
        onClose: function () {}
    });
});
