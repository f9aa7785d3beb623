// KavroThumbnailRotation: turns a picture by the rotation text of its media
// record. The three rotations are also the class names the style sheets
// turn an image by; setRotation(rotation, element) puts the one class on
// the element and takes the other two away, and any other value takes all
// three away. The media-library, player, storyteller and HLS pages load it.
KavroApp.createClass("base", "KavroThumbnailRotation", function () {
    var ROTATIONS = ["ninety_degrees", "one_hundred_eighty_degrees", "two_hundred_seventy_degrees"];
    return {
        ROTATIONS: ROTATIONS,
        setRotation: function (rotation, element) {
            if (!element || !element.classList) return;
            ROTATIONS.forEach(function (name) {
                if (name === rotation) element.classList.add(name);
                else element.classList.remove(name);
            });
        }
    };
});
