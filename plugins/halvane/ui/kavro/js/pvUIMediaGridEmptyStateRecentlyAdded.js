// KavroUIMediaGridEmptyStateRecentlyAdded: the empty state of the recently
// added view (behaviour: KavroUIMediaGridEmptyStateAllMedia).
KavroApp.createClass("grandchild", "KavroUIMediaGridEmptyStateRecentlyAdded", function (TKA) {
    return TKA.KavroUIMediaGridEmptyStateAllMedia.extend({
        view: TKA.KavroMediaConstants.RECENTLY_ADDED,
        titlePath: "PLUGIN_LABELS.NO_RECENT"
    });
});
