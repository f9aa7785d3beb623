// KavroUIValuePropAutoLaunchCheckbox: the welcome screen's automatic-launch
// choice, ticked at first; only a change is reported, so an untouched box
// leaves the stored setting as it is.
KavroApp.createClass("child", "KavroUIValuePropAutoLaunchCheckbox", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["change"],
        template: function () { return {ID: "kavro-auto-launch", LABEL: C().text("AUTO_LAUNCH")}; },
        onChange: function () {
            TKA.publish(C().PROVIDE_LAUNCH_SETTING, {auto_launch: $(this._element).find("input").prop("checked") === true},
                        true);
        }
    });
});
