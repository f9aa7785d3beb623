// A tag input on jQuery: $(input).kavroTags({tags, onChange}) turns an
// input into a row of removable tags; Enter or a comma adds the typed tag.
// Tags are shown as text.
(function ($) {
    "use strict";
    if (!$) return;
    $.fn.kavroTags = function (options) {
        options = options || {};
        return this.each(function () {
            var input = $(this);
            var tags = (options.tags || []).slice();
            var box = $('<div class="kavro-tags"></div>').insertBefore(input);
            var changed = function () { if (options.onChange) options.onChange(tags.slice()); };
            var draw = function () {
                box.empty();
                tags.forEach(function (t, i) {
                    var tag = $('<span class="kavro-tag"></span>').text(t);
                    $('<span class="kavro-tag-remove">&times;</span>').on("click", function () {
                        tags.splice(i, 1);
                        draw();
                        changed();
                    }).appendTo(tag);
                    box.append(tag);
                });
            };
            input.on("keydown", function (e) {
                if (e.which !== 13 && e.which !== 188) return;
                e.preventDefault();
                var v = $.trim(input.val());
                if (v && tags.indexOf(v) < 0) {
                    tags.push(v);
                    draw();
                    changed();
                }
                input.val("");
            });
            input.data("kavroTags", {get: function () { return tags.slice(); }});
            draw();
        });
    };
})(window.jQuery);
