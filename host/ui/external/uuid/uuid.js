// Random (version 4) identifiers: uuid.v4() gives "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
(function (window) {
    "use strict";
    function bytes() {
        var b = new Array(16);
        var c = window.crypto || window.msCrypto;
        if (c && c.getRandomValues) {
            var a = new Uint8Array(16);
            c.getRandomValues(a);
            for (var i = 0; i < 16; ++i) b[i] = a[i];
        } else {
            for (var j = 0; j < 16; ++j) b[j] = Math.floor(Math.random() * 256);
        }
        return b;
    }
    function v4() {
        var b = bytes();
        b[6] = (b[6] & 0x0f) | 0x40;
        b[8] = (b[8] & 0x3f) | 0x80;
        var hex = b.map(function (x) { return (x + 0x100).toString(16).substring(1); }).join("");
        return hex.substring(0, 8) + "-" + hex.substring(8, 12) + "-" + hex.substring(12, 16) + "-" +
            hex.substring(16, 20) + "-" + hex.substring(20);
    }
    window.uuid = {v4: v4};
})(window);
