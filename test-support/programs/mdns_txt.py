#!/usr/bin/env python3
"""Listens on a network interface for mDNS packets (UDP port 5353) until one carries a TXT record
with the companion's properties, and prints them in their order on the wire, one line, as
'v=1 app=tavo' ('none' when none came in time). It prints 'listening' first, once the socket is
bound. Needs the right to open a packet socket (the namespace's root).

Arguments: INTERFACE SECONDS
"""
import socket
import sys
import time

ETH_P_ALL = 0x0003


def properties(payload):
    for start in range(len(payload)):
        found = []
        at = start
        while at < len(payload):
            size = payload[at]
            text = payload[at + 1 : at + 1 + size]
            if size == 0 or len(text) != size or b"=" not in text:
                break
            found.append(text.decode("latin-1"))
            at += 1 + size
        if any(p.startswith("app=") for p in found) and any(p.startswith("v=") for p in found):
            return found
    return None


def main():
    interface, seconds = sys.argv[1], float(sys.argv[2])
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    sock.bind((interface, 0))
    print("listening", flush=True)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            frame = sock.recv(65535)
        except socket.timeout:
            break
        # Ethernet, IPv4 without options of its own length, UDP to or from 5353.
        if len(frame) < 42 or frame[12:14] != b"\x08\x00" or frame[23] != 17:
            continue
        header = (frame[14] & 0x0F) * 4
        udp = frame[14 + header :]
        if int.from_bytes(udp[0:2], "big") != 5353 and int.from_bytes(udp[2:4], "big") != 5353:
            continue
        found = properties(udp[8:])
        if found:
            print(" ".join(found), flush=True)
            return
    print("none", flush=True)


if __name__ == "__main__":
    main()
