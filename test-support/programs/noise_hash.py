#!/usr/bin/env python3
"""Runs Noise_NNpsk0_25519_ChaChaPoly_SHA256 between a dissononce initiator and a dissononce
responder with the given keys and prints the handshake hash in hex, then the two handshake
messages: an independent Noise for the companion's channel tests.

Arguments: psk, prologue, initiator ephemeral private key, responder ephemeral private key (hex).
"""
import sys

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.private import PrivateKey
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.sha256 import SHA256Hash
from dissononce.processing.handshakepatterns.interactive.NN import NNHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState
from dissononce.processing.modifiers.psk import PSKPatternModifier


class FixedEphemeral(X25519DH):
    """Draws the given private key where a fresh ephemeral key is asked for."""

    def __init__(self, private):
        super().__init__()
        self._private = private

    def generate_keypair(self, privatekey=None):
        return super().generate_keypair(privatekey or PrivateKey(self._private))


def state(ephemeral):
    return HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), SHA256Hash()), FixedEphemeral(ephemeral))


def main():
    psk, prologue, init_e, resp_e = (bytes.fromhex(a) for a in sys.argv[1:5])
    pattern = PSKPatternModifier(0).modify(NNHandshakePattern())
    initiator, responder = state(init_e), state(resp_e)
    initiator.initialize(pattern, True, prologue, psks=(psk,))
    responder.initialize(pattern, False, prologue, psks=(psk,))
    first = bytearray()
    initiator.write_message(b"", first)
    responder.read_message(bytes(first), bytearray())
    second = bytearray()
    responder.write_message(b"", second)
    initiator.read_message(bytes(second), bytearray())
    print(initiator.symmetricstate.get_handshake_hash().hex())
    print(bytes(first).hex())
    print(bytes(second).hex())


if __name__ == "__main__":
    main()
