#!/usr/bin/env python3
"""A Zarvo Remote phone for the companion's tests, on an independent Noise (Debian
python3-dissononce): connects to 127.0.0.1:PORT, sends the hello for KEY, finishes the
Noise_NNpsk0_25519_ChaChaPoly_SHA256 handshake as initiator and then runs the steps in order.
Every message received is one JSON line on standard output (its header with "tail_len" added).

Arguments: PORT KEY_HEX [STEP ...], each step one of
  claim=NAME      send claim with that device name
  key_stored      send key_stored
  catalog[=HAVE]  send catalog_request, have absent or the given number
  bye | revoke    send that message
  recv            read one message and print it ({"t":"closed"} when the desktop closed)
  close           close the connection
Before the steps: {"t":"reply","code":N} with the first byte of the handshake reply, and, when the
channel is up, {"t":"handshake_hash","hex":...}.
"""
import hashlib
import hmac
import json
import os
import socket
import struct
import sys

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


def main():
    port, key = int(sys.argv[1]), bytes.fromhex(sys.argv[2])
    salt = os.urandom(16)
    hint = hmac.new(key, HINT_LABEL + salt, hashlib.sha256).digest()[:16]
    pattern = PSKPatternModifier(0).modify(NNHandshakePattern())
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), SHA256Hash()), X25519DH())
    state.initialize(pattern, True, PROLOGUE_LABEL + salt + hint, psks=(key,))
    first = bytearray()
    state.write_message(b"", first)

    sock = socket.create_connection(("127.0.0.1", port))
    write_frame(sock, b"ZRR1" + salt + hint + bytes(first))
    reply = read_frame(sock)
    if not reply:
        show({"t": "closed"})
        return
    show({"t": "reply", "code": reply[0]})
    if reply[0] != 0:
        return
    send, receive = state.read_message(bytes(reply[1:]), bytearray())
    show({"t": "handshake_hash", "hex": state.symmetricstate.get_handshake_hash().hex()})

    for step in sys.argv[3:]:
        name, _, value = step.partition("=")
        if name == "claim":
            message = {"t": "claim", "device_name": value}
        elif name == "catalog":
            message = {"t": "catalog_request", "have": int(value) if value else None}
        elif name in ("key_stored", "bye", "revoke"):
            message = {"t": name}
        elif name == "recv":
            frame = read_frame(sock)
            if frame is None:
                show({"t": "closed"})
                continue
            body = receive.decrypt_with_ad(b"", frame)
            n = struct.unpack(">I", body[:4])[0]
            header = json.loads(body[4 : 4 + n])
            header["tail_len"] = len(body) - 4 - n
            show(header)
            continue
        elif name == "close":
            sock.close()
            return
        else:
            raise SystemExit("unknown step " + step)
        write_frame(sock, send.encrypt_with_ad(b"", encode(message)))


if __name__ == "__main__":
    main()
