// KavroDate: dates as the pages show them, in the preferred language.
KavroApp.createClass("base", "KavroDate", function (TKA) {
    function m(value) {
        var d = window.moment ? window.moment(value) : null;
        if (d && TKA.getPreferredLanguage) d.locale(TKA.getPreferredLanguage());
        return d;
    }
    return {
        longDate: function (value) { var d = m(value); return d && d.isValid() ? d.format("LL") : ""; },
        shortDate: function (value) { var d = m(value); return d && d.isValid() ? d.format("L") : ""; },
        dateTime: function (value) { var d = m(value); return d && d.isValid() ? d.format("LLL") : ""; }
    };
});
