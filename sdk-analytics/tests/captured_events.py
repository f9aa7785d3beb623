#!/usr/bin/env python3
"""Reads what `mosquitto_sub -N -v` printed for the analytics topics (each
message as its topic, a blank and its payload, which ends in a NUL byte) and
prints one JSON line per message:

  topic     the topic
  message   the message text as json reads it, objects as [key, value] pairs,
            printed compactly (a text)
  keys      the message's member names, joined by commas
  compact   the event payload has no white space outside its strings
  event     the event payload as pairs, "event_action_ts" and "session_id"
            shown as "TS" and "SESSION", printed compactly (a text)
  ts_us     "event_action_ts" in microseconds (decimal text) since the epoch (UTC) when it
            has the form %Y-%m-%dT%H:%M:%S.%fZ with six digits, else null
  session   the "session_id" text
  uuid4     whether it is the text of a version-4 UUID
  camera    the camera payload decoded from Base64, in hex

Members that do not apply are null."""
import base64
import datetime
import json
import re
import sys
import uuid

TS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")


def pairs(members):
    return [list(member) for member in members]


def compact(text):
    inside = escaped = False
    for ch in text:
        if inside:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                inside = False
        elif ch == '"':
            inside = True
        elif ch in " \t\r\n":
            return False
    return True


def first(pairs, key):
    for k, v in pairs:
        if k == key:
            return v
    return None


def read_event(payload, line):
    line["compact"] = compact(payload)
    event = json.loads(payload, object_pairs_hook=pairs)
    body = first(event, "event") if isinstance(event, list) else None
    if isinstance(body, list):
        ts = first(body, "event_action_ts")
        if isinstance(ts, str) and TS.match(ts):
            when = datetime.datetime.strptime(ts, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
            line["ts_us"] = str(int(round(when.timestamp() * 1000000)))
        session = first(body, "session_id")
        line["session"] = session
        try:
            line["uuid4"] = isinstance(session, str) and uuid.UUID(session).version == 4 and \
                str(uuid.UUID(session)) == session
        except ValueError:
            line["uuid4"] = False
        for pair in body:
            if pair[0] == "event_action_ts":
                pair[1] = "TS"
            elif pair[0] == "session_id":
                pair[1] = "SESSION"
    line["event"] = json.dumps(event, separators=(",", ":"))


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    for record in data.split(b"\0"):
        if not record.strip():
            continue
        topic, _, text = record.partition(b" ")
        line = {"topic": topic.decode(), "message": None, "compact": None, "event": None, "ts_us": None,
                "session": None, "uuid4": None, "camera": None, "keys": None}
        try:
            message = json.loads(text.decode("utf-8"), object_pairs_hook=pairs)
        except ValueError:
            print(json.dumps(line, separators=(",", ":")))
            continue
        line["message"] = json.dumps(message, separators=(",", ":"))
        if isinstance(message, list):
            line["keys"] = ",".join(k for k, _ in message)
        payload = first(message, "payload") if isinstance(message, list) else None
        if isinstance(payload, str) and line["topic"] == "kavro/analytics/command/camera":
            line["camera"] = base64.b64decode(payload, validate=True).hex()
        elif isinstance(payload, str) and payload.startswith("{"):
            read_event(payload, line)
        print(json.dumps(line, separators=(",", ":")))


main()
