// KavroUICameraErrorFinishedModal: the page modal that reports how an import
// or a delete failed, from the device service's end code. A device
// unplugged during the operation (11018) is reported on every page that
// loads this module (the media library's too); the other import codes on
// the page in front, where the user went after starting the import (a
// failed write names the import folder); the delete codes only on the
// devices page. Names and folders from the records go in as text; the
// string table's own links stay markup, and the write-protection link
// opens its address in the user's browser.
KavroApp.createClass("child", "KavroUICameraErrorFinishedModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MODAL_ID = "camera-import-error-modal";
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        htmlPrefix: "qrc-devices:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {ID: MODAL_ID, SUBHEADER: this.text("ERROR.TRY_AGAIN"), GOT_IT: this.text("BUTTON_LABELS.GOT_IT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.subscribe(k.MODEL_FINISH_ERROR_IMPORT, function (record) { this.report(record, "import"); });
            this.subscribe(k.MODEL_FINISH_DELETE_ERROR, function (record) { this.report(record, "delete"); });
        },
        // The texts {header, subheader, extra} for an end code of an
        // operation ("import" or "delete"), or null when this page does not
        // report it.
        texts: function (record, operation) {
            var k = this._k;
            var code = record.error_code;
            var t = this.text.bind(this);
            if (code === k.DEVICE_SERVICE_CAMERA_UNPLUGGED) {
                var text = t(operation === "import" ? "ERROR.RECONNECT_IMPORT" : "ERROR.RECONNECT_DELETE");
                return {header: t("ERROR.DEVICE_DISCONNECTED"),
                        subheader: this.markupWith(text, "{TYPE}", record.device_type || "")};
            }
            if (operation === "import") {
                // The user started the import and may have gone on to another
                // page (the library's recently added): the page in front
                // tells of its failure.
                var inFront = typeof TKA.isPageInFront === "function" ? TKA.isPageInFront()
                                                                      : TKA.getPluginName() === TKA._DEVICE_PLUGIN_NAME;
                if (!inFront) return null;
                var importFolder = record.offload_location ? String(record.offload_location) : "";
                switch (code) {
                case k.DEVICE_SERVICE_NOT_ENOUGH_SPACE_ON_DESTINATION:
                    return {header: t("ERROR.NEED_MORE_SPACE"), subheader: t("ERROR.CLEAR_SPACE")};
                case k.DEVICE_SERVICE_SOME_FILES_FAILED_TO_TRANSFER:
                    return {header: t("ERROR.FILES_COULD_NOT_BE_IMPORTED"),
                            subheader: importFolder ? this.markupWith(t("ERROR.IMPORT_FOLDER_NOT_WRITABLE"), "{FOLDER}",
                                                                      importFolder, "break-word")
                                                    : t("ERROR.FILES_SAFE")};
                case k.DEVICE_SERVICE_VOLUME_DOES_NOT_EXIST:
                    return {header: t(record.files_for_import > 1 ? "ERROR.FILES_NOT_IMPORTED" : "ERROR.FILE_NOT_IMPORTED"),
                            subheader: importFolder ? this.markupWith(t("ERROR.IMPORT_LOCATION_MISSING"), "{FOLDER}",
                                                                      importFolder, "break-word")
                                                    : t("ERROR.NO_IMPORT_LOCATION")};
                }
                return null;
            }
            if (TKA.getPluginName() !== TKA._DEVICE_PLUGIN_NAME) return null;
            switch (code) {
            case k.DEVICE_SERVICE_SOME_FILES_FAILED_TO_DELETE:
                return {header: t("ERROR.SOME_FILES_NOT_DELETED"), subheader: t("ERROR.SOME_FILES_NOT_DELETED_TEXT")};
            case k.DEVICE_SERVICE_CARD_LOCKED_DELETE:
                var link = '<a class="open-link" data-url="' + TKA.escapeHtml(t("LINKS.WRITE_PROTECTION_HELP_URL")) + '">' +
                           TKA.toMarkup(t("LINKS.LEARN_DISABLE_WRITE_PROTECTION")) + "</a>";
                return {header: t(record.files_for_delete > 1 ? "ERROR.COULD_NOT_DELETE_FILES" : "ERROR.COULD_NOT_DELETE_FILE"),
                        subheader: TKA.markup(TKA.toMarkup(t("ERROR.WRITE_PROTECTED")) + link),
                        extra: t("ERROR.WRITE_PROTECTED_EXTRA")};
            }
            return null;
        },
        report: function (record, operation) {
            if (!record) return;
            var texts = this.texts(record, operation);
            if (!texts) return;
            var $e = $(this._element);
            $e.find(".modal-header").html(TKA.toMarkup(texts.header));
            $e.find(".modal-subheader").html(TKA.toMarkup(texts.subheader));
            $e.find(".modal-extra").html(texts.extra ? TKA.toMarkup(texts.extra) : "");
            $e.find(".modal-footer-action").html(TKA.toMarkup(this.text("BUTTON_LABELS.GOT_IT")));
            this.openModalWindow(MODAL_ID);
        },
        onClick: function (e) {
            var link = $(e.target).closest(".open-link");
            if (!link.length) return;
            e.preventDefault();
            this.openWebAddress(link.attr("data-url"));
        }
    }));
});
