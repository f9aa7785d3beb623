// KavroUISignupLastname: the second name box (the given name where the
// family name comes first).
KavroApp.createClass("grandchild", "KavroUISignupLastname", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return TKA.KavroUISignupUsername.extend({
        fieldKey: "last_name",
        profileKey: function () { return C.familyNameFirst() ? "first_name" : "last_name"; },
        inputType: "text",
        labelPath: function () { return C.familyNameFirst() ? "SIGNUP.FIRST_NAME" : "SIGNUP.LAST_NAME"; }
    });
});
