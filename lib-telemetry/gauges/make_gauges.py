#!/usr/bin/env python3
"""Writes the application's gauge library into an overlay data folder.

    make_gauges.py OUT_FOLDER FONT_FILE...

OUT_FOLDER receives "Templates" (one folder per template: "template.cdp" and
"Gauges/<gauge>/gauge.xml" with the pictures the gauge draws) and "Fonts"
(the font files given, which the gauges name by family). Each gauge comes in
a metric and an imperial template, and both kinds have a "Ride" template
with every gauge: speed, altitude, track map, G-force plot, heart rate.
Pictures are PNG files written here (a translucent rounded panel per gauge
size). Files are written whole (a temporary file, then a rename), and only
when their bytes change, so that a build that changes nothing leaves them.
"""
import os
import struct
import sys
import zlib

FONT = "DejaVu Sans"
CANVAS_W, CANVAS_H = 1920, 1080


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def png(width, height, pixel):
    """A PNG (8-bit RGBA) whose pixels pixel(x, y) gives as (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def panel(width, height, radius=12):
    """A dark translucent panel with rounded corners and a light rim."""
    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - 2 or (cx == x and (x < 2 or x > width - 3)) or (cy == y and (y < 2 or y > height - 3)):
            return (230, 230, 230, 220)
        shade = 20 + (30 * y) // max(1, height - 1)
        return (shade, shade, shade + 10, 150)
    return png(width, height, pixel)


def text_attributes(size, width, height, align="center", bold=False):
    return ('fontRectWidth="%d" fontRectHeight="%d" fontFace="%s" localizationFontFaceKey="" fontSize="%d" '
            'fontBold="%s" fontItalic="False" fontUnderline="False" fontDirection="horizontal" '
            'fontAlign="%s" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" '
            'fontBlue="255"' % (width, height, FONT, size, "True" if bold else "False", align))


def label(x, y, width, height, text, size=18):
    return '<Text x="%d" y="%d" text="%s" %s/>' % (x, y, text, text_attributes(size, width, height))


def readout(x, y, width, height, precision=0, size=48):
    return ('<DynamicText x="%d" y="%d" displayType="Decimal" decimalPrecision="%d" showPlus="False" '
            'restrictRange="False" restrictedMinValue="0" restrictedMaxValue="0" %s>'
            '<Inputs><Input name="Value">Value</Input></Inputs></DynamicText>'
            % (x, y, precision, text_attributes(size, width, height, bold=True)))


def gauge(width, height, components, inputs):
    inner = "".join('<Input category="%s" name="%s">%s</Input>' % i for i in inputs)
    return ('<?xml version="1.0"?>\n<Gauge version="3" width="%d" height="%d" readOnly="True">'
            '<Components><Image x="0" y="0" transparency="1" src="panel.png" width="%d" height="%d"/>%s'
            '</Components><Inputs>%s</Inputs></Gauge>\n' % (width, height, width, height, components, inner))


def number_gauge(title, unit, category, data_type, precision=0):
    w, h = 260, 130
    parts = label(0, 6, w, 28, title) + readout(0, 30, w, 66, precision) + label(0, 96, w, 28, unit)
    return w, h, gauge(w, h, parts, [(category, data_type, "Value")])


def gauges(metric):
    speed = "Speed (km/h)" if metric else "Speed (mph)"
    altitude = "Altitude (m)" if metric else "Altitude (ft)"
    made = {
        "Speed": number_gauge("SPEED", "km/h" if metric else "mph", "GPS", speed),
        "Altitude": number_gauge("ALTITUDE", "m" if metric else "ft", "GPS", altitude),
        "HeartRate": number_gauge("HEART RATE", "bpm", "Body", "Heart Rate"),
    }
    w = h = 260
    made["TrackMap"] = (w, h, gauge(w, h,
        '<PathMap x="15" y="15" width="230" height="230" align="Center" vAlign="Center" penWidth="3" '
        'transparency="1" red="255" green="255" blue="255"><Components>'
        '<MapDot radius="7" transparency="1" red="255" green="60" blue="40"><Inputs><Input name="X">X</Input>'
        '<Input name="Y">Y</Input></Inputs></MapDot></Components><Inputs><Input name="X">X</Input>'
        '<Input name="Y">Y</Input></Inputs></PathMap>',
        [("GPS", "GPS X (ft)", "X"), ("GPS", "GPS Y (ft)", "Y")]))
    made["GForce"] = (w, h, gauge(w, h,
        '<GPlot x="130" y="130" radius="110" maxG="1.5" minorUnit="0.25" majorUnit="0.5" ballRadius="8" '
        'axesPenWidth="1" axesTransparency="1" axesRed="220" axesGreen="220" axesBlue="220" minorPenWidth="1" '
        'minorTransparency="0.5" minorRed="200" minorGreen="200" minorBlue="200" majorPenWidth="2" '
        'majorTransparency="1" majorRed="240" majorGreen="240" majorBlue="240" stickPenWidth="2" '
        'stickTransparency="1" stickRed="255" stickGreen="200" stickBlue="0" ballTransparency="1" ballRed="255" '
        'ballGreen="60" ballBlue="40" tailStartTransparency="1" tailStartRed="255" tailStartGreen="200" '
        'tailStartBlue="0" tailEndTransparency="0.4" tailEndRed="139" tailEndGreen="0" tailEndBlue="0" '
        'tailDuration="3" fontFace="%s" fontSize="12" fontBold="False" fontItalic="False" fontUnderline="False" '
        'fontDirection="horizontal" fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" '
        'fontGreen="255" fontBlue="255"><Inputs><Input name="Lateral G">Lateral</Input>'
        '<Input name="Acceleration G">Acceleration</Input></Inputs></GPlot>' % FONT,
        [("Motion", "Lateral G", "Lateral"), ("Motion", "Acceleration G", "Acceleration")]))
    return made


# Where each gauge sits on the 1920 x 1080 canvas of the "Ride" templates.
RIDE = {"Speed": (60, 890), "Altitude": (340, 890), "HeartRate": (620, 890),
        "TrackMap": (1600, 60), "GForce": (1600, 760)}


def template(metric, placements):
    body = "".join('<Gauge name="%s" transparency="1" x="%d" y="%d"/>' % (n, x, y) for n, (x, y) in placements)
    return ('<?xml version="1.0"?>\n<Template version="1" width="%d" height="%d" metric="%s">'
            '<GaugeSettings>%s</GaugeSettings></Template>\n' % (CANVAS_W, CANVAS_H, "True" if metric else "False",
                                                                body)).encode()


def main(argv):
    if len(argv) < 2:
        print("usage: make_gauges.py OUT_FOLDER FONT_FILE...", file=sys.stderr)
        return 2
    out = argv[1]
    for font in argv[2:]:
        target = os.path.join(out, "Fonts", os.path.basename(font))
        with open(font, "rb") as f:
            write_if_changed(target, f.read())
    for metric in (True, False):
        kind = "Metric" if metric else "Imperial"
        made = gauges(metric)
        sets = {name: [(name, (60, 890))] for name in made}
        sets["Ride"] = list(RIDE.items())
        for name, placements in sets.items():
            folder = os.path.join(out, "Templates", "Kavro_%s_%s" % (name, kind))
            write_if_changed(os.path.join(folder, "template.cdp"), template(metric, placements))
            for gauge_name, _ in placements:
                w, h, xml = made[gauge_name]
                write_if_changed(os.path.join(folder, "Gauges", gauge_name, "gauge.xml"), xml.encode())
                write_if_changed(os.path.join(folder, "Gauges", gauge_name, "panel.png"), panel(w, h))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
