// KavroValid: checks of form input.
KavroApp.createClass("base", "KavroValid", function () {
    return {
        isEmail: function (text) { return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(String(text || "")); },
        isEmpty: function (text) { return String(text === undefined || text === null ? "" : text).trim() === ""; },
        // At least 8 characters with a digit, a lower and an upper case letter.
        passwordRules: function (text) {
            text = String(text || "");
            return {length: text.length >= 8, digit: /\d/.test(text), lower: /[a-z]/.test(text), upper: /[A-Z]/.test(text)};
        },
        isPassword: function (text) {
            var r = this.passwordRules(text);
            return r.length && r.digit && r.lower && r.upper;
        }
    };
});
