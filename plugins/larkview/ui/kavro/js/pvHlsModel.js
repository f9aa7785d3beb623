// KavroHlsModel: the HLS player page's model, the only module that calls
// the native side. It plays the current item's stream through hls.js in the
// page's video element, renews the item's signed address before it expires
// (UpdateMediaURL, answered by the plug-in's UpdateMedia), recovers from
// stream errors a bounded number of times, and moves through the show
// request's context, handing local items back to the player page.
//
// Signed addresses carry their query ("X-Amz-Date", "X-Amz-Expires", the
// signature): no log line and no alert shows it (withoutQuery, scrub);
// hls.js logs only its warnings and errors, through scrub.
//
// Recovery, per item: a fatal network error renews the address when it has
// expired (at most MAX_RENEWALS times), else restarts the stream after a
// pause that doubles (NETWORK_RETRY_DELAY_MS, at most MAX_NETWORK_RETRIES
// times); a fatal media error goes back to hls.js's recoverMediaError at
// most MAX_MEDIA_RECOVERIES times; any other fatal error is retried MAX_RETRY
// times. Past the bound the page's notice says that the video cannot be
// played, and the error's details are logged.
KavroApp.createClass("child", "KavroHlsModel", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroModel;

    // --- Signed addresses -------------------------------------------------

    // The value of query parameter name: it starts after "?" or "&" and ends
    // before "&", "#", ";" or the end. Returns: the text, or null.
    function queryParameter(url, name) {
        var text = String(url === undefined || url === null ? "" : url);
        var at = 0;
        while ((at = text.indexOf(name + "=", at)) >= 0) {
            var before = at > 0 ? text.charAt(at - 1) : "";
            if (before === "?" || before === "&") {
                var rest = text.substring(at + name.length + 1);
                var end = rest.search(/[&#;]/);
                return end < 0 ? rest : rest.substring(0, end);
            }
            at += name.length;
        }
        return null;
    }

    // "YYYYMMDDTHHMMSSZ" as milliseconds since 1970. Returns: NaN when
    // unreadable.
    function amzDate(text) {
        var m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(String(text === null ? "" : text));
        if (!m) return NaN;
        return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6]));
    }

    // Whether the address is due for renewal at nowMs: once 90 % of its
    // signed lifetime has passed; a missing or unreadable parameter counts
    // as expired.
    function addressExpired(url, nowMs, alwaysRefresh) {
        if (alwaysRefresh) return true;
        var signed = amzDate(queryParameter(url, "X-Amz-Date"));
        var expires = queryParameter(url, "X-Amz-Expires");
        if (isNaN(signed) || expires === null || !/^\d+$/.test(expires)) return true;
        var renewal = signed + 0.9 * Number(expires) * 1000;
        return Math.ceil((renewal - nowMs) / 1000) <= 0;
    }

    // The address's extension: the first dot with letters or digits after
    // it that is followed by "?" or ends the address ("" when none).
    function extensionOf(url) {
        var m = /\.[A-Za-z0-9]+(?=\?|$)/.exec(String(url === undefined || url === null ? "" : url));
        return m ? m[0] : "";
    }

    // The address without its query and fragment.
    function withoutQuery(url) {
        var text = String(url === undefined || url === null ? "" : url);
        var cut = text.search(/[?#]/);
        return cut < 0 ? text : text.substring(0, cut);
    }

    // A log or alert text with the query cut off every address in it, and
    // any stray signing parameter taken out.
    function scrub(text) {
        return String(text)
            .replace(/([a-z][a-z0-9+.\-]*:\/\/[^\s?#"'<>]*)[?#][^\s"'<>]*/gi, "$1")
            .replace(/X-Amz-[A-Za-z]+=[^&\s"'<>]*/g, "");
    }

    // hls.js's logger: its warnings and errors only, scrubbed.
    var hlsLogger = (function () {
        function quiet() {}
        function through(kind) {
            return function () {
                var text = Array.prototype.map.call(arguments, function (a) {
                    return typeof a === "string" ? a : (function () {
                        try { return JSON.stringify(a); } catch (e) { return String(a); }
                    })();
                }).join(" ");
                console[kind]("hls.js: " + scrub(text));
            };
        }
        return {trace: quiet, debug: quiet, log: quiet, info: quiet, warn: through("warn"), error: through("error")};
    })();

    // hls.js retries a fragment twice before it reports a fatal error, so
    // that the model's own bounded recovery decides what happens next.
    var FRAGMENT_LOAD_POLICY = {
        default: {
            maxTimeToFirstByteMs: 10000,
            maxLoadTimeMs: 120000,
            timeoutRetry: {maxNumRetry: 4, retryDelayMs: 0, maxRetryDelayMs: 0},
            errorRetry: {maxNumRetry: 2, retryDelayMs: 1000, maxRetryDelayMs: 4000}
        }
    };

    function log(text) { console.log(scrub(text)); }
    function alertUser(text) {
        var shown = scrub(text);
        console.log(shown);
        window.alert(shown);
    }

    var Model = Base.extend({
        MAX_RETRY: 1,
        HEARTBEAT_INTERVAL: 5000,
        ALWAYS_REFRESH_URL: false,
        MIN_FRAG_COUNT: 1,
        MAX_NETWORK_RETRIES: 3,
        NETWORK_RETRY_DELAY_MS: 1000,
        MAX_RENEWALS: 2,
        MAX_MEDIA_RECOVERIES: 2,
        OTHER_RETRY_DELAY_MS: 500,

        init: function () {
            Base.prototype.init.call(this);
            this._k = $.extend({}, TKA._k, TKA.KavroHlsConstants);
            this._k.MENU = $.extend({}, TKA._k.MENU, TKA.KavroHlsConstants.MENU);
            this.analytics = new TKA.KavroHlsAnalytics();
            this.channel = TKA.SynchronousChannel();
            this.video = window.document.querySelector("video.KavroOpenGL");
            this.hls = null;
            this.playing = false;
            this.playStarts = 0;  // counts starts, so that a late refusal knows it is stale
            this.animationFrame = null;
            this.heartbeat = null;
            this.sourcePublished = false;
            this.sourceLoaded = false;
            this.retryCount = 0;
            this.autoplay = false;
            this.currentSource = null;
            this.contextKumis = [];
            this.contextMetadata = {};
            this.levels = {};
            this.retryTimer = null;
            this.waitingForAddress = false;
            this.resetRecovery();
            this._onEnded = this.onEnded.bind(this);
            this.readSettings();
            this.wire();
            this.systemReady();
        },

        publish: function (topic, data, synchronous) { TKA.publish(topic, data, synchronous); },

        // The host settings the page reads through the synchronous channel.
        // Over the web channel the settings object answers later, so the
        // model keeps the last answers and refreshes them at every show.
        readSettings: function () {
            var self = this;
            var s = this.Settings();
            this.settings = {
                AUTO_PLAY: !!(s && s.auto_play),
                LOOP_PLAYBACK: !!(s && s.loop_playback)
            };
            var ask = function (key, getter) {
                if (s && typeof s[getter] === "function") {
                    var answer = s[getter](function (value) { self.settings[key] = !!value; });
                    if (typeof answer === "boolean") self.settings[key] = answer;
                }
            };
            ask("AUTO_PLAY", "GetAutoPlayVideos");
            ask("LOOP_PLAYBACK", "GetLoopMediaPlayback");
            TKA.KavroSynchronousChannel.registerSource("AUTO_PLAY", function () { return self.settings.AUTO_PLAY; });
            TKA.KavroSynchronousChannel.registerSource("LOOP_PLAYBACK", function () {
                return self.settings.LOOP_PLAYBACK;
            });
        },

        wire: function () {
            var k = this._k;
            var plugin = this.Plugin();
            this.connectSignal(plugin, "onPluginShow", this.onPluginShow);
            this.connectSignal(plugin, "UpdateMedia", this.onUpdateMedia);
            this.subscribe(k.USER_START_VIDEO, this.startVideo);
            this.subscribe(k.USER_STOP_VIDEO, this.stopVideo);
            this.subscribe(k.USER_SET_PLAYHEAD, function (data) {
                if (this.currentSource && this.currentSource.duration && data && this.video)
                    this.video.currentTime = Number(this.currentSource.duration) * Number(data.position);
            });
            this.subscribe(k.SET_VOLUME, function (data) {
                if (this.video && data && isFinite(Number(data.normalized_volume)))
                    this.video.volume = Math.max(0, Math.min(1, Number(data.normalized_volume)));
            });
            this.subscribe(k.TRAVERSE_PLAYLIST, function (data) { this.traverse(data); });
            this.subscribe(k.TOGGLE_FULLSCREEN, function () {});
            this.subscribe(k.SWITCH_APP, this.leave);
            this.subscribe(k.CLICK_MENU, this.onMenu);
        },

        resetRecovery: function () {
            this.networkRetries = 0;
            this.renewals = 0;
            this.mediaRecoveries = 0;
            this.resumeAt = 0;
            this.resumePlaying = false;
        },

        // --- Showing ----------------------------------------------------

        onPluginShow: function (json) {
            this.readSettings();
            this.startHeartbeat();
            var request = {};
            try {
                request = typeof json === "string" ? (json ? JSON.parse(json) : {}) : json || {};
            } catch (e) {
                log("ERROR! show request does not parse: " + e);
                request = {};
            }
            if (!request || typeof request !== "object") request = {};
            this.autoplay = !!request.autoplay;
            this.analytics.setOrigin(request.analyticsInfo && request.analyticsInfo.action_origin_id);
            this.contextKumis = [];
            this.contextMetadata = {};
            if (Array.isArray(request.current_context_kumis)) this.contextKumis = request.current_context_kumis.slice();
            if (request.current_context_metadata && typeof request.current_context_metadata === "object")
                this.contextMetadata = request.current_context_metadata;
            // The host's plain show ("{}", picking the page from its menu)
            // opens nothing: the page goes on with its item, and says so
            // when it has none.
            if (!Object.prototype.hasOwnProperty.call(request, "kumi")) {
                this.sayWhenNothingToPlay();
                return;
            }
            var record = this.contextMetadata[request.kumi];
            if (!record) {
                alertUser("ERROR! kumi not in context");
                this.sayWhenNothingToPlay();
                return;
            }
            this.unload();
            this.makeCurrent(record);
            this.renewOrLoad();
            this.Menu().setLarkviewMenuOptions();
        },

        // After the show's other listeners (the spinner shows, the notice
        // hides on every show).
        sayWhenNothingToPlay: function () {
            var self = this;
            window.setTimeout(function () {
                if (!self.currentSource) self.publish(self._k.MODEL_NOTHING_TO_PLAY, {}, true);
            }, 0);
        },

        startHeartbeat: function () {
            if (this.heartbeat !== null) return;
            this.heartbeat = window.setInterval(function () { console.log("heartbeat"); }, this.HEARTBEAT_INTERVAL);
        },
        stopHeartbeat: function () {
            if (this.heartbeat !== null) window.clearInterval(this.heartbeat);
            this.heartbeat = null;
        },

        makeCurrent: function (record) {
            this.currentSource = record;
            this.retryCount = 0;
            this.sourcePublished = false;
            this.sourceLoaded = false;
            this.resetRecovery();
        },

        // Asks for a fresh address when the current one has expired, else
        // loads the stream.
        renewOrLoad: function () {
            var source = this.currentSource;
            if (!source) return;
            if (addressExpired(source.file_path, Date.now(), this.ALWAYS_REFRESH_URL)) this.renewAddress();
            else this.loadStream();
        },

        renewAddress: function () {
            var source = this.currentSource;
            this.waitingForAddress = true;
            log("asking for a fresh address of " + source.kumi);
            var plugin = this.Plugin();
            if (plugin && typeof plugin.UpdateMediaURL === "function") plugin.UpdateMediaURL(String(source.kumi));
        },

        // UpdateMedia {"media": [records]}: fresh addresses of context items.
        onUpdateMedia: function (json) {
            var update;
            try {
                update = typeof json === "string" ? JSON.parse(json) : json;
            } catch (e) {
                log("ERROR! media update does not parse: " + e);
                return;
            }
            var list = update && Array.isArray(update.media) ? update.media : [];
            list.forEach(function (record) {
                if (!record || typeof record !== "object") return;
                var kumi = record.kumi !== undefined ? record.kumi : record.guid;
                var known = this.contextMetadata[kumi];
                if (!known) return;
                if (record.file_path && record.file_path !== known.file_path) known.file_path = record.file_path;
                var current = this.currentSource && String(this.currentSource.kumi) === String(kumi);
                if (current && !this.sourceLoaded) {
                    this.waitingForAddress = false;
                    this.loadStream();
                }
            }, this);
        },

        // --- The stream -------------------------------------------------

        loadStream: function () {
            var source = this.currentSource;
            var self = this;
            this.sourceLoaded = true;
            var address = String(source.file_path || "");
            var extension = extensionOf(address);
            if (extension !== ".m3u8") {
                alertUser("ERROR! Source file extension is " + extension + " instead of .m3u8 " + withoutQuery(address));
                return;
            }
            if (!window.Hls || !this.video) {
                alertUser("ERROR! no HLS player in this page");
                return;
            }
            this.levels = {};
            var config = {debug: hlsLogger, fragLoadPolicy: FRAGMENT_LOAD_POLICY};
            if (this.resumeAt > 0) config.startPosition = this.resumeAt;
            var hls = new window.Hls(config);
            this.hls = hls;
            hls.attachMedia(this.video);
            hls.on(window.Hls.Events.MEDIA_ATTACHED, function () {
                if (self.hls !== hls) return;
                hls.on(window.Hls.Events.MANIFEST_PARSED, function (event, data) { self.onManifestParsed(data); });
                hls.on(window.Hls.Events.LEVEL_LOADED, function (event, data) { self.onLevelLoaded(data); });
                hls.on(window.Hls.Events.FRAG_BUFFERED, function (event, data) { self.onFragBuffered(data); });
                hls.on(window.Hls.Events.ERROR, function (event, data) { self.onError(hls, data); });
                hls.loadSource(address);
            });
            this.video.addEventListener("ended", this._onEnded);
            this.analytics.beginView(source);
        },

        onManifestParsed: function (data) {
            this.levels = {};
            (data && data.levels || []).forEach(function (level, i) {
                log("level " + i + ": " + withoutQuery(level.url || (level.uri || "")) + " " + level.width + "x" +
                    level.height + " " + level.bitrate + " bit/s " + (level.videoCodec || "") + " " +
                    (level.audioCodec || ""));
            });
        },

        levelData: function (level) {
            var key = String(level);
            if (!this.levels[key]) this.levels[key] = {total: 0, buffered: {}};
            return this.levels[key];
        },

        onLevelLoaded: function (data) {
            var details = data && data.details;
            var level = this.levelData(data && data.level);
            level.total = details && Array.isArray(details.fragments) ? details.fragments.length : 0;
            level.buffered = {};
        },

        onFragBuffered: function (data) {
            var frag = data && data.frag;
            if (!frag) return;
            var level = this.levelData(frag.level);
            level.buffered[String(frag.url || frag.relurl || frag.sn)] = true;
            var n = Object.keys(level.buffered).length;
            this.publish(this._k.BUFFER_STATUS, {noramlized_buffer: level.total ? n / level.total : 0});
            if (!this.sourcePublished && (n >= this.MIN_FRAG_COUNT || level.total < 1)) {
                this.currentSource.autoplay = this.autoplay || this.resumePlaying || !!this.channel.getValue("AUTO_PLAY");
                this.autoplay = false;
                this.resumePlaying = false;
                this.sourcePublished = true;
                this.publish(this._k.SET_SOURCE, this.currentSource);
            }
        },

        onError: function (hls, data) {
            if (this.hls !== hls || !data) return;
            var Hls = window.Hls;
            var address = data.url || (data.frag && data.frag.url) || (data.context && data.context.url) || "";
            log((data.fatal ? "FATAL ERROR: " : "NON-FATAL ERROR: ") + data.type + ": " + data.details +
                (address ? ": " + withoutQuery(address) : ""));
            if (!data.fatal) return;
            if (data.type === Hls.ErrorTypes.NETWORK_ERROR) this.recoverNetwork(data);
            else if (data.type === Hls.ErrorTypes.MEDIA_ERROR) this.recoverMedia(data);
            else this.retryOther(data);
        },

        // Remembers where the stream stood, so that a restart goes on there.
        keepPosition: function () {
            var t = this.video ? Number(this.video.currentTime) : 0;
            if (isFinite(t) && t > 0) this.resumeAt = t;
            this.resumePlaying = this.resumePlaying || this.playing;
        },

        // Unloads and, after delayMs, loads the current item again (with a
        // fresh address first when renew is set).
        restartLater: function (delayMs, renew) {
            var self = this;
            var source = this.currentSource;
            this.keepPosition();
            var keep = {resumeAt: this.resumeAt, resumePlaying: this.resumePlaying};
            this.unload();
            this.resumeAt = keep.resumeAt;
            this.resumePlaying = keep.resumePlaying;
            this.retryTimer = window.setTimeout(function () {
                self.retryTimer = null;
                if (self.currentSource !== source) return;
                self.sourcePublished = false;
                self.sourceLoaded = false;
                if (renew) self.renewAddress();
                else self.loadStream();
            }, delayMs);
        },

        recoverNetwork: function (data) {
            var expired = addressExpired(this.currentSource && this.currentSource.file_path, Date.now(),
                                         this.ALWAYS_REFRESH_URL);
            if (expired && this.renewals < this.MAX_RENEWALS) {
                this.renewals += 1;
                log("the stream's address has expired: renewing it");
                this.restartLater(0, true);
                return;
            }
            if (!expired && this.networkRetries < this.MAX_NETWORK_RETRIES) {
                var delay = this.NETWORK_RETRY_DELAY_MS * Math.pow(2, this.networkRetries);
                this.networkRetries += 1;
                log("restarting the stream in " + delay + " ms (" + this.networkRetries + " of " +
                    this.MAX_NETWORK_RETRIES + ")");
                this.restartLater(delay, false);
                return;
            }
            this.giveUp(data);
        },

        recoverMedia: function (data) {
            if (this.mediaRecoveries < this.MAX_MEDIA_RECOVERIES && this.hls) {
                this.mediaRecoveries += 1;
                this.hls.recoverMediaError();
                return;
            }
            this.giveUp(data);
        },

        retryOther: function (data) {
            if (this.retryCount < this.MAX_RETRY) {
                this.retryCount += 1;
                this.restartLater(this.OTHER_RETRY_DELAY_MS, false);
                return;
            }
            this.giveUp(data);
        },

        // The user meets the page's notice; the player's error code is
        // logged.
        giveUp: function (data) {
            this.unload();
            log("ERROR! the stream was given up: " + String(data && data.details));
            this.publish(this._k.MODEL_STREAM_FAILED, {details: String(data && data.details)}, true);
        },

        unload: function () {
            if (this.retryTimer !== null) window.clearTimeout(this.retryTimer);
            this.retryTimer = null;
            this.cancelAnimation();
            this.publish(this._k.MODEL_STOP_VIDEO, {}, true);
            this.publish(this._k.MODEL_SET_PLAYHEAD, {position: 0}, true);
            this.playing = false;
            if (this.hls) {
                var hls = this.hls;
                this.hls = null;
                try {
                    hls.detachMedia();
                    hls.destroy();
                } catch (e) {
                    log("ERROR! unloading the HLS player: " + e);
                }
            }
            this.sourcePublished = false;
            this.sourceLoaded = false;
            if (this.video) this.video.removeEventListener("ended", this._onEnded);
            this.Menu().updatePlayMenuItemLabel(false);
            this.resumeAt = 0;
            this.resumePlaying = false;
            log("HLS player unloaded");
        },

        // --- Transport --------------------------------------------------

        startVideo: function () {
            if (!this.video) return;
            var self = this, video = this.video;
            this.playing = true;
            var start = ++this.playStarts;
            var played = video.play();
            // A start the engine refuses (its autoplay rule, a source it
            // cannot play) leaves the video paused: the page says so instead
            // of showing a video that plays while it stands still. A later
            // start or a stop in between has the last word.
            if (played && typeof played.catch === "function")
                played.catch(function (e) {
                    log("ERROR! play refused: " + e);
                    if (start !== self.playStarts || !self.playing || self.video !== video || !video.paused) return;
                    self.playing = false;
                    self.cancelAnimation();
                    self.publish(self._k.MODEL_STOP_VIDEO, {}, true);
                    self.Menu().updatePlayMenuItemLabel(false);
                });
            this.startAnimation();
            this.Menu().updatePlayMenuItemLabel(true);
        },

        stopVideo: function () {
            this.playing = false;
            if (this.video) this.video.pause();
            this.Menu().updatePlayMenuItemLabel(false);
        },

        startAnimation: function () {
            var self = this;
            if (this.animationFrame !== null) return;
            if (!this.playing || !this.currentSource || !this.currentSource.duration) return;
            this.animationFrame = window.requestAnimationFrame(function () {
                self.animationFrame = null;
                if (!self.playing || !self.currentSource || !self.currentSource.duration) return;
                var position = Number(self.video.currentTime) / Number(self.currentSource.duration);
                if (position >= 0) self.publish(self._k.MODEL_SET_PLAYHEAD, {position: position}, true);
                self.startAnimation();
            });
        },

        cancelAnimation: function () {
            if (this.animationFrame !== null) window.cancelAnimationFrame(this.animationFrame);
            this.animationFrame = null;
        },

        onEnded: function () {
            if (this.channel.getValue("LOOP_PLAYBACK")) {
                this.video.currentTime = 0;
                var played = this.video.play();
                if (played && typeof played.catch === "function") played.catch(function () {});
                return;
            }
            this.playing = false;
            this.cancelAnimation();
            this.video.currentTime = 0;
            this.publish(this._k.MODEL_STOP_VIDEO, {}, true);
            this.publish(this._k.MODEL_SET_PLAYHEAD, {position: 0}, true);
            this.Menu().updatePlayMenuItemLabel(false);
        },

        // --- Moving -----------------------------------------------------

        traverse: function (data) {
            var increment = data && Number(data.increment);
            if (!increment) return;
            this.analytics.endView(this.currentSource);
            this.analytics.setOrigin(increment === 1 ? "next_button" : "prev_button");
            var kumis = this.contextKumis;
            var index = this.currentSource ? kumis.indexOf(this.currentSource.kumi) : -1;
            if (index < 0) {
                alertUser("ERROR! current kumi is not in context");
                return;
            }
            if (kumis.length === 1) return;
            var next = index + increment;
            if (next < 0) next = kumis.length - 1;
            if (next >= kumis.length) next = 0;
            var nextKumi = kumis[next];
            var record = this.contextMetadata[nextKumi];
            if (!record) {
                alertUser("ERROR! missing metadata for next kumi in context");
                return;
            }
            if (/^http/.test(String(record.file_path || "")) && record.type === "video") {
                this.unload();
                this.makeCurrent(record);
                this.renewOrLoad();
                return;
            }
            this.publish(this._k.SWITCH_APP, {
                target: TKA._PLAYER_PLUGIN_NAME,
                data: {kumi: nextKumi, current_context_kumis: kumis, current_context_metadata: this.contextMetadata}
            }, true);
        },

        leave: function () {
            this.analytics.endView(this.currentSource);
            this.unload();
            this.currentSource = null;
            this.contextKumis = [];
            this.contextMetadata = {};
            this.stopHeartbeat();
        },

        onMenu: function (data) {
            var item = data && data.action;
            if (!item) return;
            var menu = this._k.MENU;
            switch (item.objectName) {
            case menu.RESTART:
                var wasPlaying = this.playing;
                if (wasPlaying) this.stopVideo();
                this.cancelAnimation();
                this.publish(this._k.MODEL_SET_PLAYHEAD, {position: 0}, true);
                if (this.video) this.video.currentTime = 0;
                this.startVideo();
                break;
            case menu.NEXT_ITEM:
                this.traverse({increment: 1});
                break;
            case menu.PREV_ITEM:
                this.traverse({increment: -1});
                break;
            case menu.GOTO_MEDIA:
                this.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, action_origin_id: "KavroMenu"}, true);
                break;
            case menu.LOOP:
                this.settings.LOOP_PLAYBACK = !!item.checked;
                var s = this.Settings();
                if (s && typeof s.SetLoopMediaPlayback === "function") s.SetLoopMediaPlayback(!!item.checked);
                break;
            default:
                break;
            }
        }
    });

    // The address rules, for the page's tests and other modules.
    Model.queryParameter = queryParameter;
    Model.addressExpired = addressExpired;
    Model.extensionOf = extensionOf;
    Model.withoutQuery = withoutQuery;
    Model.scrub = scrub;
    return Model;
});
