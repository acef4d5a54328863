#!/usr/bin/env python3
"""A Zarvo Remote phone for the companion's tests, on an independent Noise (Debian
python3-dissononce): connects to HOST:PORT (127.0.0.1 unless --to), from the address given with
--from, sends the hello for KEY, finishes the Noise_NNpsk0_25519_ChaChaPoly_SHA256 handshake as
initiator and then runs the steps in order. Every message received is one JSON line on standard
output (its header with "tail_len" added).

Arguments: [--from ADDR] [--to HOST] [--no-hello] PORT KEY_HEX [STEP ...], each step one of
  claim=NAME      send claim with that device name
  key_stored      send key_stored
  catalog[=HAVE]  send catalog_request, have absent or the given number
  bye | revoke    send that message
  offer=ID:SIZE[:wrong]  offer a time entry of SIZE bytes "e" with its SHA-256 (or a wrong one)
  offer=ID:@FILE  offer the file's bytes as a time entry
  offer=ID:SIZE:KIND  offer SIZE bytes "e" as a receipt or a recording
  chunks[=N]      read the need (printed), then send the chunks it asks for (at most N)
  raw=HEX         send a plain frame with these bytes
  announce=N      send only a frame header announcing N bytes
  replay          send the last encrypted frame again
  silence=SECS    send nothing for that long
  recv            read one message and print it ({"t":"closed"} when the desktop closed)
  close           close the connection
Before the steps: {"t":"reply","code":N} with the first byte of the handshake reply, and, when the
channel is up, {"t":"handshake_hash","hex":...}. With --no-hello the phone sends nothing and
prints {"t":"closed"} once the desktop has closed the connection without a byte.
"""
import hashlib
import hmac
import json
import os
import socket
import struct
import sys
import time

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.sha256 import SHA256Hash
from dissononce.processing.handshakepatterns.interactive.NN import NNHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState
from dissononce.processing.modifiers.psk import PSKPatternModifier

PROLOGUE_LABEL = b"zarvo-remote/v1"
HINT_LABEL = b"zarvo-remote/v1/hint"


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            return None
        data += more
    return data


def read_frame(sock):
    header = read_exact(sock, 4)
    if header is None:
        return None
    return read_exact(sock, struct.unpack(">I", header)[0])


def write_frame(sock, body):
    sock.sendall(struct.pack(">I", len(body)) + body)


def encode(header, tail=b""):
    text = json.dumps(header, separators=(",", ":")).encode()
    return struct.pack(">I", len(text)) + text + tail


def show(line):
    print(json.dumps(line, separators=(",", ":")), flush=True)


CHUNK = 32768


def main():
    args = sys.argv[1:]
    source, host, hello = None, "127.0.0.1", True
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag == "--from":
            source = args.pop(0)
        elif flag == "--to":
            host = args.pop(0)
        elif flag == "--no-hello":
            hello = False
        else:
            raise SystemExit("unknown flag " + flag)
    port, key, steps = int(args[0]), bytes.fromhex(args[1]), args[2:]
    salt = os.urandom(16)
    hint = hmac.new(key, HINT_LABEL + salt, hashlib.sha256).digest()[:16]
    pattern = PSKPatternModifier(0).modify(NNHandshakePattern())
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), SHA256Hash()), X25519DH())
    state.initialize(pattern, True, PROLOGUE_LABEL + salt + hint, psks=(key,))
    first = bytearray()
    state.write_message(b"", first)

    sock = socket.create_connection((host, port), source_address=(source, 0) if source else None)
    if not hello:
        try:
            more = sock.recv(1)
        except ConnectionResetError:
            more = b""
        show({"t": "closed"} if not more else {"t": "byte"})
        return
    try:
        write_frame(sock, b"ZRR1" + salt + hint + bytes(first))
        reply = read_frame(sock)
    except ConnectionResetError:
        reply = None
    if not reply:
        show({"t": "closed"})
        return
    show({"t": "reply", "code": reply[0]})
    if reply[0] != 0:
        return
    send, receive = state.read_message(bytes(reply[1:]), bytearray())
    show({"t": "handshake_hash", "hex": state.symmetricstate.get_handshake_hash().hex()})

    last = None
    item = None

    def send_message(message, tail=b""):
        nonlocal last
        last = send.encrypt_with_ad(b"", encode(message, tail))
        write_frame(sock, last)

    def receive_message():
        frame = read_frame(sock)
        if frame is None:
            return None
        body = receive.decrypt_with_ad(b"", frame)
        n = struct.unpack(">I", body[:4])[0]
        header = json.loads(body[4 : 4 + n])
        header["tail_len"] = len(body) - 4 - n
        return header

    for step in steps:
        name, _, value = step.partition("=")
        if name == "offer":
            item_id, size, *more = value.split(":")
            wrong = "wrong" in more
            kind = next((m for m in more if m in ("receipt", "recording")), "time_entry")
            if size.startswith("@"):
                with open(size[1:], "rb") as f:
                    data = f.read()
            else:
                data = b"e" * int(size)
            digest = hashlib.sha256(b"wrong" if wrong else data).hexdigest()
            item = (item_id, data)
            meta = {"item_id": item_id, "kind": kind, "created_at": 0, "plain_len": len(data),
                    "sha256": digest, "name_hint": None}
            send_message({"t": "offer", "item": meta})
            continue
        if name == "chunks":
            need = receive_message()
            show(need if need is not None else {"t": "closed"})
            if need is None or need.get("t") != "need":
                continue
            item_id, data = item
            count = max(1, (len(data) + CHUNK - 1) // CHUNK)
            last_index = count if not value else min(count, need["from"] + int(value))
            for index in range(need["from"], last_index):
                send_message({"t": "chunk", "item_id": item_id, "index": index},
                             data[index * CHUNK : (index + 1) * CHUNK])
            continue
        if name == "raw":
            write_frame(sock, bytes.fromhex(value))
            continue
        if name == "announce":
            sock.sendall(struct.pack(">I", int(value)))
            continue
        if name == "replay":
            write_frame(sock, last)
            continue
        if name == "silence":
            time.sleep(float(value))
            continue
        if name == "claim":
            message = {"t": "claim", "device_name": value}
        elif name == "catalog":
            message = {"t": "catalog_request", "have": int(value) if value else None}
        elif name in ("key_stored", "bye", "revoke"):
            message = {"t": name}
        elif name == "recv":
            try:
                header = receive_message()
            except ConnectionResetError:
                header = None
            show(header if header is not None else {"t": "closed"})
            continue
        elif name == "close":
            sock.close()
            return
        else:
            raise SystemExit("unknown step " + step)
        send_message(message)


if __name__ == "__main__":
    main()
