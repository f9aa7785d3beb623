// KavroStoryUndo: the undo stack of storyboard actions, owned by the page's
// view and driven by the host menu's Undo entry. It records added and
// removed moments, duration changes, reorders of the storyboard and songs
// added to the story; steps taken by an undo carry "is_undo" and are never
// recorded. An undo publishes the popped entry on UNDO, and the component
// that made the action takes it back. The stack lives as long as the page.
KavroApp.createClass("base", "KavroStoryUndo", function (TKA) {
    return TKA.KavroObject.extend({
        init: function () {
            var k = this._k = TKA.KavroStoryConstants;
            this._stack = [];
            this._previewing = false;
            this._musicView = false;
            var self = this;
            var record = function (topic) {
                return function (payload) { self.record(topic, payload); };
            };
            [k.ADD_MOMENT, k.REMOVE_MOMENT, k.CHANGE_DURATION, k.UPDATE_STORYBOARD, k.SELECT_TRACK].forEach(
                function (topic) { TKA.subscribe(topic, record(topic)); });
            // A pause ends the preview whoever sends it: the moment editor
            // pauses the story before each slip without a preview running.
            TKA.subscribe(k.PREVIEW, function () { self._previewing = true; });
            TKA.subscribe(k.PAUSE, function () { self._previewing = false; });
            TKA.subscribe(k.SELECT_TRACK, function (data) {
                if (data && data.hasOwnProperty("view")) self._musicView = data.view === k.SELECTOR.MUSIC_VIEW;
            });
            TKA.subscribe(k.RESET, function (data) { self.resetStack(data); });
            TKA.subscribe(TKA._k.CLICK_MENU, function (click) { self.processMenuClick(click); });
        },

        // Whether an action is one to record.
        recordable: function (topic, payload) {
            var k = this._k;
            if (payload && payload.is_undo === true) return false;
            if (topic === k.UPDATE_STORYBOARD) return !!payload && !payload.hasOwnProperty("action");
            if (topic === k.SELECT_TRACK)
                return !!payload && payload.hasOwnProperty("catalog_id") && payload.add_to_video === true;
            return true;
        },
        record: function (topic, payload) {
            if (this.recordable(topic, payload)) this.pushOntoStack(topic, payload);
        },

        pushOntoStack: function (topic, payload) {
            this._stack.push({topic: topic, payload: payload});
            if (this._stack.length === 1) this.announceNoOp(1);
        },
        announceNoOp: function (size) {
            TKA.publish(this._k.UNDO, {topic: "no-op", payload: {}, stack_size: size}, true);
        },

        // A click of the host menu's Undo entry, as CLICK_MENU carries it
        // (or its JSON text: a text that does not parse is logged and
        // dropped).
        processMenuClick: function (click) {
            if (typeof click === "string") {
                try {
                    click = JSON.parse(click);
                } catch (e) {
                    console.log("ERROR: KavroStoryUndo: a menu click that does not parse is dropped: " + e);
                    return;
                }
            }
            var name = click && click.action && click.action.objectName;
            if (name !== TKA._k.MENU.UNDO) return;
            if (!this._stack.length || this._previewing || this._musicView) return;
            var k = this._k;
            var entry = this._stack.pop();
            TKA.publish(k.UNDO, {topic: entry.topic, payload: entry.payload, stack_size: this._stack.length}, true);
            if (entry.topic !== k.REMOVE_MOMENT) return;
            // A storyboard cleared at once comes back at once.
            while (this._stack.length) {
                var top = this._stack[this._stack.length - 1];
                if (!top.payload || top.payload.is_remove_all !== true) break;
                this._stack.pop();
                TKA.publish(k.UNDO, {topic: top.topic, payload: top.payload}, true);
            }
        },

        resetStack: function (payload) {
            if (!payload || payload.confirmed !== true || payload.storyboard_only) return;
            this._stack = [];
            this.announceNoOp(0);
        },

        getStackSize: function () { return this._stack.length; }
    });
});
