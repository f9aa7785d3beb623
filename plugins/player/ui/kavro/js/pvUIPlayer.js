// KavroUIPlayer: the video view: the carousel buttons at both sides, the
// player area (download panel and video-surface placeholder over the video
// background, then the transport bar), the trimming timeline and the two
// action bars. Shown for every source but a photo, and while a cloud
// sequence downloads.
//
// KavroUIPlayer.control(members) makes the class of one of the page's
// controls: a component that keeps the last source the model announced and
// follows the show and hide rules of its members:
//  - showOn, hideOn: topics on which it shows or hides;
//  - onSource: on "modelSetSource", "show", "hide", "photo" (shown for a
//    photo, hidden otherwise) or "video" (the reverse); unset, no change;
//  - startHidden: hidden until a rule shows it;
//  - labelKey, icon: the player table's text of labelKey (its tooltip,
//    _LABEL_ in the template) and the icon classes (_ICON_).
// A nested component is made as soon as its holder has rendered, so that a
// holder's template may carry the placeholders of any component class.
KavroApp.createClass("child", "KavroUIPlayer", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;

    function constants() { return $.extend({}, TKA._k, TKA.KavroPlayerConstants); }
    function isPhoto(source) { return !!source && source.type === TKA._k.MEDIA_PHOTO; }

    var controlMembers = {
        htmlPrefix: "qrc-player:/kavro/html/",
        eventsOfInterest: ["click"],
        labelKey: null,
        icon: "",
        showOn: [],
        hideOn: [],
        onSource: null,
        startHidden: false,
        init: function (element, options) {
            this._k = constants();
            this.source = null;
            Base.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
            if (this.startHidden) this.hide();
        },
        template: function () {
            return {LABEL: this.labelKey ? TKA.localize(this.labelKey, TKA._PLAYER_PLUGIN_NAME) : "",
                    ICON: TKA.markup(this.icon)};
        },
        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.SET_SOURCE, function (source) {
                this.source = source || null;
                var rule = this.onSource;
                if (rule === "show" || (rule === "photo" && isPhoto(source)) || (rule === "video" && !isPhoto(source)))
                    this.show();
                else if (rule === "hide" || rule === "photo" || rule === "video")
                    this.hide();
                this.sourceChanged(this.source);
            });
            this.showOn.forEach(function (topic) { this.subscribe(k[topic], function () { this.show(); }); }, this);
            this.hideOn.forEach(function (topic) { this.subscribe(k[topic], function () { this.hide(); }); }, this);
            this.listen(k);
        },
        // Further subscriptions of a control (k: the page's constants).
        listen: function () {},
        sourceChanged: function () {},
        // The source record, or null before the first source.
        currentSource: function () { return this.source; }
    };

    var Player = Base.extend(controlMembers).extend({
        onSource: "video",
        showOn: ["MODEL_DOWNLOAD_MEDIA"],
        eventsOfInterest: []
    });
    Player.control = function (members) {
        return Base.extend(controlMembers).extend(members);
    };
    Player.isPhoto = isPhoto;
    // Puts the rotation class of the source's rotation on an element, through
    // the media library's rotation module when the page has it.
    Player.setRotation = function (rotation, element) {
        var Rotation = TKA.KavroThumbnailRotation;
        if (Rotation && typeof Rotation.setRotation === "function") return Rotation.setRotation(rotation, element);
        var names = ["ninety_degrees", "one_hundred_eighty_degrees", "two_hundred_seventy_degrees"];
        names.forEach(function (name) { element.classList.remove(name); });
        if (names.indexOf(rotation) >= 0) element.classList.add(rotation);
    };
    return Player;
});
