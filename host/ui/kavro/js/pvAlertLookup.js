// KavroAlertLookup: an alert record's fields, whatever spelling the alert
// service used, with safe defaults.
KavroApp.createClass("base", "KavroAlertLookup", function () {
    function pick(record, names, fallback) {
        for (var i = 0; i < names.length; ++i)
            if (record && record[names[i]] !== undefined && record[names[i]] !== null) return record[names[i]];
        return fallback;
    }
    return {
        id: function (a) { return String(pick(a, ["uuid", "alert_uuid", "id"], "")); },
        title: function (a) { return String(pick(a, ["title", "header"], "")); },
        body: function (a) { return String(pick(a, ["body", "message", "text"], "")); },
        actions: function (a) {
            var list = pick(a, ["cta", "ctas", "actions"], []);
            return Array.isArray(list) ? list : [];
        },
        isRead: function (a) { return !!pick(a, ["read", "is_read"], false); }
    };
});
