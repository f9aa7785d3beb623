// KavroUISignupFirstname: the first name box (labelled with the family
// name where that comes first; the model sends it as the last name there).
KavroApp.createClass("grandchild", "KavroUISignupFirstname", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return TKA.KavroUISignupUsername.extend({
        fieldKey: "first_name",
        profileKey: function () { return C.familyNameFirst() ? "last_name" : "first_name"; },
        inputType: "text",
        labelPath: function () { return C.familyNameFirst() ? "SIGNUP.LAST_NAME" : "SIGNUP.FIRST_NAME"; }
    });
});
