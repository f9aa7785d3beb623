// KavroUIBaseComponent: a component made on a placeholder whose class names
// it. Its markup is the template "pv" + class name without "Kavro" + ".html"
// under htmlPrefix (the placeholder's own markup when there is none; a class
// with a defaultTemplate reads no file unless templateFile is true, and one
// whose templateFile is false never reads one), with
// every _KEY_ token replaced from `template`: string-table values and
// TKA.markup() values as markup, any other value (file names, titles,
// places) as text. eventsOfInterest names the DOM events whose handlers
// ("click" -> onClick) the component has; they are wired on PLUGIN_READY.
KavroApp.createClass("base", "KavroUIBaseComponent", function (TKA) {
    var $ = window.jQuery;
    function handlerName(event) {
        return "on" + event.replace(/(^|[-_])(\w)/g, function (m, s, c) { return c.toUpperCase(); });
    }
    var Component = TKA.KavroObject.extend({
        eventsOfInterest: [],
        template: null,
        htmlPrefix: null,
        // The markup of a class that needs no template file.
        defaultTemplate: null,
        // true: the bundle may hold a template file, which wins over the
        // defaultTemplate; false: the markup is the defaultTemplate or the
        // placeholder's own, no file is read; null: a file is read unless
        // there is a defaultTemplate.
        templateFile: null,
        init: function (element, options) {
            this.options = options || {};
            this._element = element || window.document.createElement("div");
            this._subscriptions = [];
            this._children = [];
            this.name = this.constructor.className || "KavroUIBaseComponent";
            this._element.kavroComponent = this;
            this.render();
            var self = this;
            this.subscribe(TKA._k.PLUGIN_READY, function () { self.wireEvents(); });
            this.initializeListeners();
        },
        templateName: function () {
            return "pv" + this.name.replace(/^Kavro/, "") + ".html";
        },
        templateValues: function () {
            return typeof this.template === "function" ? this.template() : this.template || {};
        },
        // The template text, read once per class.
        templateText: function () {
            var C = this.constructor;
            if (!C.hasOwnProperty("_templateText")) {
                var prefix = this.htmlPrefix || TKA.htmlPrefix || "qrc-desktop:/kavro/html/";
                var read = this.templateFile === true || (this.templateFile !== false && !this.defaultTemplate);
                C._templateText = read ? TKA.readFileNow(prefix + this.templateName()) : null;
                if (C._templateText === null && this.defaultTemplate) C._templateText = this.defaultTemplate;
            }
            return C._templateText;
        },
        render: function () {
            var text = this.templateText();
            if (text === null) {
                if (this._ownMarkup === undefined) this._ownMarkup = this._element.innerHTML;
                text = this._ownMarkup;
            }
            this._element.innerHTML = TKA.fillTemplate(text, this.templateValues());
            return this;
        },
        // Sets the text of the element of selector (inside the component)
        // as text, never as markup.
        setText: function (selector, text) {
            $(this._element).find(selector).text(text === undefined || text === null ? "" : String(text));
        },
        // Fills an element from a template fragment and values (see above).
        setMarkup: function (selector, html, values) {
            $(this._element).find(selector).html(TKA.fillTemplate(html, values));
        },
        wireEvents: function () {
            if (this._wired) return;
            this._wired = true;
            var self = this;
            (this.eventsOfInterest || []).forEach(function (event) {
                var name = handlerName(event);
                if (typeof self[name] === "function")
                    $(self._element).on(event, function (e) { return self[name](e); });
            });
        },
        initializeListeners: function () {},
        // A form's failure record {"data": {key: {"error", "reset"}}} on the
        // field of key (the component's fieldKey by default): the input gets
        // the class "is-error" and the text goes into the element
        // ".field-error" (a string table's text as markup, any other as
        // text); "reset" empties the input. Without an entry for the
        // key the mark is taken away. Returns: whether the record names it.
        showFieldError: function (record, key) {
            var entry = record && record.data && record.data[key || this.fieldKey];
            var input = $(this._element).find("input").first();
            if (!entry) {
                this.clearFieldError();
                return false;
            }
            input.addClass("is-error");
            $(this._element).find(".field-error").html(TKA.toMarkup(entry.error));
            if (entry.reset) input.val("");
            return true;
        },
        // Keeps the input of selector (inside the component) to ASCII
        // letters, digits and the characters of extra: anything else typed
        // or pasted is taken out as it arrives.
        restrictAlphaNum: function (selector, extra) {
            var escaped = String(extra || "").replace(/[\\\]\^-]/g, "\\$&");
            var refused = new RegExp("[^A-Za-z0-9" + escaped + "]", "g");
            $(this._element).find(selector).off(".alphanum").on("input.alphanum keyup.alphanum", function () {
                var value = this.value;
                var kept = value.replace(refused, "");
                if (kept !== value) this.value = kept;
            });
        },
        clearFieldError: function () {
            $(this._element).find("input").first().removeClass("is-error");
            this.setText(".field-error", "");
        },
        subscribe: function (topic, handler) {
            var handle = TKA.subscribe(topic, handler.bind(this));
            this._subscriptions.push(handle);
            return handle;
        },
        publish: function (topic, data, synchronous) { TKA.publish(topic, data, synchronous); },
        domElement: function () { return this._element; },
        show: function () { this._element.style.display = ""; $(this._element).removeClass("hidden"); },
        hide: function () { this._element.style.display = "none"; },
        isVisible: function () { return this._element.style.display !== "none"; },
        // Makes a child component of class name inside element (or at the
        // end of this one) and keeps it.
        appendChildMolecule: function (name, element, options) {
            var C = typeof name === "function" ? name : TKA.classes[name];
            if (!C) throw new Error("appendChildMolecule: no class " + name);
            var holder = element || window.document.createElement("div");
            if (!element) this._element.appendChild(holder);
            var child = new C(holder, options);
            this._children.push(child);
            return child;
        },
        destroy: function () {
            this._subscriptions.forEach(function (h) { h.remove(); });
            this._subscriptions = [];
            this._children.forEach(function (c) { c.destroy(); });
        }
    });
    // A button class whose label is the framework's string labelPath and
    // whose click publishes the host topic topicKey of _k.
    Component.labelledButton = function (labelPath, topicKey) {
        return Component.extend({
            defaultTemplate: "<span>_LABEL_</span>",
            template: function () { return {LABEL: TKA.localize(labelPath, TKA.className)}; },
            eventsOfInterest: ["click"],
            onClick: function () { TKA.publish(TKA._k[topicKey], {caller: this.name}, true); }
        });
    };
    return Component;
});

// Makes a component on every placeholder under root whose class names a
// component class, once per element.
KavroApp.createComponents = function (root) {
    var TKA = KavroApp;
    var Base = TKA.classes.KavroUIBaseComponent;
    var made = [];
    if (!Base) return made;
    Object.keys(TKA.classes).forEach(function (name) {
        var C = TKA.classes[name];
        if (typeof C !== "function" || C === Base || !TKA.isKindOf(C, Base)) return;
        var elements = (root || window.document).getElementsByClassName(name);
        Array.prototype.slice.call(elements).forEach(function (el) {
            if (el.kavroComponent) return;
            try {
                made.push(new C(el));
            } catch (e) {
                console.error("component " + name + ": " + (e && e.stack || e));
            }
        });
    });
    return made;
};
