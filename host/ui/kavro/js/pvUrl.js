// KavroUrl: reading and building addresses.
KavroApp.createClass("base", "KavroUrl", function () {
    return {
        // The query parameters of url as an object (last one wins).
        parameters: function (url) {
            var out = {};
            var q = String(url).split("#")[0].split("?")[1];
            if (!q) return out;
            q.split("&").forEach(function (pair) {
                if (!pair) return;
                var i = pair.indexOf("=");
                var k = i < 0 ? pair : pair.substring(0, i), v = i < 0 ? "" : pair.substring(i + 1);
                try {
                    out[decodeURIComponent(k.replace(/\+/g, " "))] = decodeURIComponent(v.replace(/\+/g, " "));
                } catch (e) {}
            });
            return out;
        },
        withParameters: function (url, params) {
            var parts = Object.keys(params || {}).map(function (k) {
                return encodeURIComponent(k) + "=" + encodeURIComponent(params[k]);
            });
            if (!parts.length) return url;
            return url + (String(url).indexOf("?") < 0 ? "?" : "&") + parts.join("&");
        },
        isWebAddress: function (url) { return /^https?:\/\/[^\s]+$/i.test(String(url)); },
        fileUrl: function (path) {
            return "file://" + String(path).split("/").map(encodeURIComponent).join("/");
        }
    };
});
