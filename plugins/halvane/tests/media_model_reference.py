"""The media library's three lists as the page should hold them, computed
from the media signals a page received, and compared with the lists a page
model shows.

Usage: media_model_reference.py SIGNALS LISTS
  SIGNALS: JSON list of {"object", "signal", "args"} in order of arrival
           (the signals of "KavroMediaService");
  LISTS:   JSON object with "all_media", "recently_added", "montara_exports".
Prints "ok", or one line per difference; exits 0 either way (1 on bad input).

Rules: each answer of the model's requests ("KavroMediaModel2") counts once,
added media only in the 2-second batches ("automatic"); "duplicated" records
are skipped; a record's days are the first ten characters of its "date" and
"import_date"; an update replaces a known record; a removal takes it out.
All media: every record, newest "date" first. Recently added: records of the
latest import day, clips never entered, cloud proxies left out, newest
"import_date" first. Exports: records that came as export, clip or edit,
newest "date" first. Records with equal stamps may come in any order.
"""
import json
import sys

REQUEST_ID = "KavroMediaModel2"
EXPORT_KINDS = ("export", "clip", "edit")


def text(value):
    return "" if value is None else str(value)


class Library:
    def __init__(self):
        self.records = {}
        self.exports = set()
        self.active = {kind: {} for kind in ("MediaInfo", "RecentMedia", "ExportMedia", "AddMedia")}
        self.active["AddMedia"]["automatic"] = True
        self.ready = False

    def accept(self, kind, request_id):
        known = self.active[kind]
        key = text(request_id)
        if not known.get(key):
            known.setdefault(key, False)
            return False
        if kind != "AddMedia":
            known[key] = False
        return True

    @staticmethod
    def kumi(record):
        return record.get("kumi", record.get("guid"))

    def add(self, payload):
        for record in payload.get("media") or []:
            if not isinstance(record, dict) or record.get("state") == "duplicated":
                continue
            kumi = self.kumi(record)
            if not isinstance(kumi, str) or not kumi:
                continue
            self.records[kumi] = record
            if record.get("subtype") in EXPORT_KINDS:
                self.exports.add(kumi)

    def update(self, payload):
        for record in payload.get("media") or []:
            kumi = self.kumi(record) if isinstance(record, dict) else None
            if kumi in self.records:
                self.records[kumi] = record

    def remove(self, payload):
        for record in payload.get("media") or []:
            kumi = self.kumi(record) if isinstance(record, dict) else None
            if kumi in self.records:
                del self.records[kumi]
                self.exports.discard(kumi)

    def replay(self, signals):
        for s in signals:
            name = s.get("signal")
            args = s.get("args") or []
            payload = args[0] if args else None
            if name == "ServiceReady":
                if not self.ready:
                    for kind in ("MediaInfo", "RecentMedia", "ExportMedia"):
                        self.active[kind][REQUEST_ID] = True
                self.ready = True
                continue
            if not isinstance(payload, dict):
                continue
            if name in ("MediaInfo", "RecentMedia", "ExportMedia"):
                if self.accept(name, payload.get("request_id")):
                    self.add(payload)
            elif name == "AddMedia":
                if self.accept("AddMedia", payload.get("request_id")):
                    self.add(payload)
                    media = payload.get("media") or []
                    if media and isinstance(media[0], dict) and media[0].get("subtype") in EXPORT_KINDS:
                        self.active["ExportMedia"][REQUEST_ID] = True
            elif name == "UpdateMedia":
                self.update(payload)
            elif name == "RemoveMedia":
                self.remove(payload)

    def expected(self):
        """Each list as (members, stamp of each member)."""
        created = {k: text(r.get("date")) for k, r in self.records.items()}
        imported = {k: text(r.get("import_date")) for k, r in self.records.items()}
        entered = [k for k, r in self.records.items() if r.get("subtype") != "clip"]
        latest = max((imported[k][:10] for k in entered), default=None)
        recent = {k for k in entered if imported[k][:10] == latest and self.records[k].get("is_proxy") is not True}
        return {
            "all_media": (set(self.records), created),
            "recently_added": (recent, imported),
            "montara_exports": (set(self.exports), created),
        }


def compare(name, shown, members, stamps):
    problems = []
    if len(shown) != len(set(shown)):
        problems.append("%s: listed twice: %s" % (name, sorted({k for k in shown if shown.count(k) > 1})))
    if set(shown) != members:
        missing = sorted(members - set(shown))
        extra = sorted(set(shown) - members)
        problems.append("%s: missing %s, not expected %s" % (name, missing, extra))
    known = [k for k in shown if k in stamps]
    for a, b in zip(known, known[1:]):
        if stamps[a] < stamps[b]:
            problems.append("%s: %s (%s) before the newer %s (%s)" % (name, a, stamps[a], b, stamps[b]))
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 1
    with open(sys.argv[1]) as f:
        signals = json.load(f)
    with open(sys.argv[2]) as f:
        lists = json.load(f)
    library = Library()
    library.replay(signals)
    problems = []
    for name, (members, stamps) in library.expected().items():
        problems += compare(name, lists.get(name) or [], members, stamps)
    print("\n".join(problems) if problems else "ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
