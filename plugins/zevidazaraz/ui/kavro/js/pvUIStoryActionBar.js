// KavroUIStoryActionBar: the bar along the bottom of the edit and music
// views; the body's view class shows one group of each pair of buttons.
KavroApp.createClass('child', 'KavroUIStoryActionBar', function(TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        init: function(element, options) {
            Base.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
        }
    });
});
