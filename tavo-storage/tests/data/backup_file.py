"""Reads and writes backup files from the layout alone, as a second implementation.

open <backup> <password> <work folder>: prints the header and the row counts of the payload.
seal <database> <password> <backup>: writes a sealed backup of the database file.
"""
import base64
import json
import os
import sqlite3
import struct
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def key_of(password, salt, iterations):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations)
    return kdf.derive(password.encode("utf-8"))


def open_backup(path, password, work):
    data = open(path, "rb").read()
    assert data[:8] in (b"TAVOBK02", b"TAVOBK01"), data[:8]
    (length,) = struct.unpack(">I", data[8:12])
    header = json.loads(data[12 : 12 + length].decode("utf-8"))
    payload = data[12 + length :]
    if header["encrypted"]:
        salt = base64.b64decode(header["salt"], validate=True)
        key = key_of(password, salt, header.get("iterations") or 200000)
        payload = AESGCM(key).decrypt(payload[:12], payload[12:], None)
    database = os.path.join(work, "opened.sqlite")
    with open(database, "wb") as f:
        f.write(payload)
    connection = sqlite3.connect(database)
    counts = {
        table: connection.execute(f"SELECT COUNT(*) FROM {table}").fetchone()[0]
        for table in ("client", "project", "time_entry")
    }
    journal = connection.execute("PRAGMA journal_mode").fetchone()[0]
    connection.close()
    print(json.dumps({"header": header, "counts": counts, "journal": journal, "length": length}))


def seal(database, password, path):
    plain = open(database, "rb").read()
    salt = os.urandom(16)
    nonce = os.urandom(12)
    sealed = nonce + AESGCM(key_of(password, salt, 200000)).encrypt(nonce, plain, None)
    header = {
        "schemaVersion": 1,
        "encrypted": True,
        "salt": base64.b64encode(salt).decode("ascii"),
        "iterations": 200000,
        "summary": {
            "clients": 0,
            "projects": 0,
            "entries": 0,
            "createdAt": "2025-03-14T09:26:53Z",
            "appVersion": "python",
            "modelVersion": "tavo-sqlite-1",
        },
    }
    text = json.dumps(header, separators=(",", ":")).encode("utf-8")
    with open(path, "wb") as f:
        f.write(b"TAVOBK02" + struct.pack(">I", len(text)) + text + sealed)


if __name__ == "__main__":
    if sys.argv[1] == "open":
        open_backup(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        seal(sys.argv[2], sys.argv[3], sys.argv[4])
