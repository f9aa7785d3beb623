// KavroUIStoryNotice: how the storyteller's notices and confirmations are
// made. modal(definition) gives a KavroUIBaseModal class that
//  - reads its template from the storyteller bundle, or fills the shared
//    default dialog (tokens ID, HEADER, BODY, FOOTER) when it has none;
//  - opens on the topics of definition.opensOn ({topic: handler(data)},
//    a handler answering false keeps it closed);
//  - runs definition.buttons[selector] for a click inside an element of
//    that selector (answering true when it closed the modal itself, else
//    the modal closes first);
//  - closes on the host's PLUGIN_IS_HIDDEN unless keepOnHide is set.
// Texts are the storyteller's string table's ("SECTION.KEY").
KavroApp.createClass("base", "KavroUIStoryNotice", function (TKA) {
    var $ = window.jQuery;
    var HTML_PREFIX = "qrc-storyteller:/kavro/html/";
    var DEFAULT_TEMPLATE =
        '<div class="modal-dialog modal-dialog--notice" id="_ID_">' +
        '<div class="modal-header"><h3 class="modal-title">_HEADER_</h3></div>' +
        '<div class="modal-body">_BODY_</div>' +
        '<div class="modal-footer">_FOOTER_</div></div>';

    var text = function (path) { return TKA.localize(path, TKA._STORY_PLUGIN_NAME); };
    // A footer button of the default template: its class, label key and
    // look ("blue", "red" or "link").
    var button = function (cls, labelPath, look) {
        return '<button class="button button--' + look + " " + cls + '">' + TKA.toMarkup(text(labelPath)) +
               "</button>";
    };

    var modal = function (definition) {
        return TKA.KavroUIBaseModal.extend({
            htmlPrefix: HTML_PREFIX,
            defaultTemplate: definition.template ? null : DEFAULT_TEMPLATE,
            eventsOfInterest: ["click"],
            template: function () {
                var values = definition.values ? definition.values.call(this) : {};
                if (!definition.template) values.ID = this.name + "Dialog";
                return values;
            },
            templateName: function () {
                return definition.template ? TKA.KavroUIBaseModal.prototype.templateName.call(this)
                                           : "pvUIStoryDefaultModal.html";
            },
            initializeListeners: function () {
                TKA.KavroUIBaseModal.prototype.initializeListeners.call(this);
                var self = this;
                Object.keys(definition.opensOn || {}).forEach(function (topic) {
                    self.subscribe(topic, function (data) {
                        if (definition.opensOn[topic].call(self, data) !== false) self.open(data);
                    });
                });
                Object.keys(definition.closesOn || {}).forEach(function (topic) {
                    self.subscribe(topic, function () { self.close(); });
                });
                if (!definition.keepOnHide) this.subscribe(TKA._k.PLUGIN_IS_HIDDEN, this.close);
                if (definition.listen) definition.listen.call(this);
            },
            onClick: function (e) {
                var target = $(e.target);
                var selectors = Object.keys(definition.buttons || {});
                for (var i = 0; i < selectors.length; ++i) {
                    if (!target.closest(selectors[i]).length) continue;
                    e.preventDefault();
                    var closedItself = definition.buttons[selectors[i]].call(this);
                    if (closedItself !== true) this.close();
                    return false;
                }
            },
            onClose: function () {
                if (definition.onClose) definition.onClose.call(this);
            }
        });
    };

    return {HTML_PREFIX: HTML_PREFIX, text: text, button: button, modal: modal};
});
