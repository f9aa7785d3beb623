// KavroUIBumpersDoneButton: "Apply": the bumpers model keeps the selected
// outro in the story and closes the chooser ("userApplyBumpers").
KavroApp.createClass("child", "KavroUIBumpersDoneButton", function (TKA) {
    var text = function (path) { return TKA.localize(path, TKA._STORY_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {LABEL: text("BUMPERS_EDIT.DONE"), TITLE: text("BUMPERS_EDIT.DONE_LABEL")}; },
        onClick: function () {
            this.publish("userApplyBumpers", undefined, true);
            return false;
        }
    });
});
