#!/usr/bin/env python3
"""Reads identity requests as the identity service receives them and prints
each as json reads it, objects as [key, value] pairs, one compact line per
file. A trailing NUL byte is dropped.

Every member that the identity requests carry enciphered ("Username",
"Password", "Provider", "Token", "Expire" and the account's "first_name",
"last_name", "username", "password", "provider", "token", "expire") is
deciphered with the openssl command (AES-256-CBC, the key and IV given in
hex) and shown as "enc:" followed by the plain text. Its form is checked
first: Base64 with CR LF after every 64 characters (an empty text stays as
it is, as an empty secret travels); a member of another form,
or one that openssl refuses, is shown as "BAD:" followed by the text.

usage: identity_requests.py KEY_HEX IV_HEX FILE..."""
import json
import re
import subprocess
import sys

ENCIPHERED = {"Username", "Password", "Provider", "Token", "Expire", "first_name", "last_name", "username",
              "password", "provider", "token", "expire"}
LINE = re.compile(r"^[A-Za-z0-9+/]{64}$")
LAST = re.compile(r"^[A-Za-z0-9+/]{1,64}={0,2}$")


def well_formed(text):
    lines = text.split("\r\n")
    return all(LINE.match(line) for line in lines[:-1]) and LAST.match(lines[-1]) is not None


def decipher(text, key, iv):
    if text == "":
        return text
    if not well_formed(text):
        return "BAD:" + text
    run = subprocess.run(["openssl", "enc", "-d", "-aes-256-cbc", "-base64", "-A", "-K", key, "-iv", iv],
                         input=text.replace("\r\n", "").encode(), capture_output=True)
    if run.returncode != 0:
        return "BAD:" + text
    return "enc:" + run.stdout.decode("utf-8")


def main():
    key, iv = sys.argv[1], sys.argv[2]
    for name in sys.argv[3:]:
        with open(name, "rb") as f:
            data = f.read()
        if data.endswith(b"\0"):
            data = data[:-1]
        members = json.loads(data.decode("utf-8"), object_pairs_hook=lambda pairs: [list(p) for p in pairs])
        for member in members:
            if member[0] in ENCIPHERED and isinstance(member[1], str):
                member[1] = decipher(member[1], key, iv)
        print(json.dumps(members, separators=(",", ":"), ensure_ascii=False))


main()
