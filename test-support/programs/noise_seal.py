#!/usr/bin/env python3
"""Seals and opens 32-byte pairing keys with Noise_N_25519_ChaChaPoly_SHA256 in dissononce, as
the suite's applications do: an independent Noise for the companion's seal tests. The prologue
is "zarvo-remote/v1/seal", the pairing id text and the receiving application's word.

  noise_seal.py seal <receiver public key hex> <pairing key hex> <pairing id> <word>
  noise_seal.py open <own private key hex> <sealed hex> <pairing id> <word>

Prints the 80 sealed bytes, or the opened key, in hex; "none" when opening fails.
"""
import sys

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.private import PrivateKey
from dissononce.dh.x25519.public import PublicKey
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.sha256 import SHA256Hash
from dissononce.processing.handshakepatterns.oneway.N import NHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState

LABEL = b"zarvo-remote/v1/seal"


def state():
    return HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), SHA256Hash()), X25519DH())


def main():
    action, key_hex, data_hex, pairing_id, word = sys.argv[1:6]
    prologue = LABEL + pairing_id.encode() + word.encode()
    handshake = state()
    if action == "seal":
        handshake.initialize(NHandshakePattern(), True, prologue, rs=PublicKey(bytes.fromhex(key_hex)))
        message = bytearray()
        handshake.write_message(bytes.fromhex(data_hex), message)
        print(bytes(message).hex())
        return
    own = X25519DH().generate_keypair(PrivateKey(bytes.fromhex(key_hex)))
    handshake.initialize(NHandshakePattern(), False, prologue, s=own)
    payload = bytearray()
    try:
        handshake.read_message(bytes.fromhex(data_hex), payload)
    except Exception:
        print("none")
        return
    print(bytes(payload).hex() if len(payload) == 32 else "none")


if __name__ == "__main__":
    main()
