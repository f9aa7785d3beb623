// Switches between the media library and the storyteller.
KavroApp.createClass("child", "KavroUIHeaderMediaEditorToggle", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        template: function () { return {MEDIA: TKA.localize("HEADER.MEDIA", TKA.className), EDITOR: TKA.localize("HEADER.EDITOR", TKA.className)}; },
        eventsOfInterest: ["click"],
        onClick: function (e) {
            var story = window.jQuery(e.target).closest(".toggle-editor").length > 0;
            TKA.publish(TKA._k.SWITCH_APP, {target: story ? TKA._STORY_PLUGIN_NAME : TKA._MEDIA_PLUGIN_NAME, data: {}}, true);
        },
        defaultTemplate: "<span class=\"toggle-media\">_MEDIA_</span><span class=\"toggle-editor\">_EDITOR_</span>"
    });
});
