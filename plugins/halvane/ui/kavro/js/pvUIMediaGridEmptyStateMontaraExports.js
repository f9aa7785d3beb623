// KavroUIMediaGridEmptyStateMontaraExports: the empty state of the exports
// view, with its "CREATE AN EDIT" button (behaviour:
// KavroUIMediaGridEmptyStateAllMedia).
KavroApp.createClass("grandchild", "KavroUIMediaGridEmptyStateMontaraExports", function (TKA) {
    return TKA.KavroUIMediaGridEmptyStateAllMedia.extend({
        view: TKA.KavroMediaConstants.MONTARA_EXPORTS,
        titlePath: "PLUGIN_LABELS.NO_EDITS"
    });
});
