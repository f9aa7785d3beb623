// KavroShareDestinationPrivateLink: a private link of the user's cloud
// account. It needs no sign-in of its own (the share object holds the
// account's token) and refuses nothing.
KavroApp.createClass("child", "KavroShareDestinationPrivateLink", function (TKA) {
    return TKA.KavroShareDestination.extend({
        shareType: "privatelink",
        popupWidth: 900,
        popupHeight: 600,
        refusedTypes: []
    });
});
