// KavroHlsConstants: the HLS player page's topics (user actions begin with
// "user", model announcements with "model"), and the model's settings.
KavroApp.createClass("base", "KavroHlsConstants", function () {
    return {
        MODEL_SET_PLAYHEAD: "modelSetPlayhead",
        MODEL_STOP_VIDEO: "modelStopVideo",
        PLUGIN_READY: "pluginReady",
        SET_SOURCE: "modelSetHlsSource",
        SET_VOLUME: "userSetVolume",
        SWITCH_APP: "userSwitchApp",
        TOGGLE_FULLSCREEN: "userToggleFullScreen",
        TRAVERSE_PLAYLIST: "userTraversePlaylist",
        USER_SET_PLAYHEAD: "userSetPlayhead",
        USER_START_VIDEO: "userStartVideo",
        USER_STOP_VIDEO: "userStopVideo",
        BUFFER_STATUS: "modelPublishBuffer",
        // The stream was given up after the bounded retries ({"details"}).
        MODEL_STREAM_FAILED: "modelStreamFailed",
        // A show left the page with no item to play.
        MODEL_NOTHING_TO_PLAY: "modelNothingToPlay",

        // The menu items this page handles besides the host's own.
        MENU: {RESTART: "RESTART", LOOP: "LOOP", NEXT_ITEM: "NEXT_ITEM", PREV_ITEM: "PREV_ITEM",
               GOTO_MEDIA: "GOTO_MEDIA", FULLSCREEN: "FULLSCREEN", PLAY: "PLAY"},

        // The scrub bar's background; _BUFFER_ is the buffered percentage.
        PLAYHEAD_BACKGROUND: "linear-gradient(to right, #353535 _BUFFER_%, #222 0%)"
    };
});
