#!/usr/bin/env python3
"""Reads an AI client's MCP configuration as the client would (json or tomllib) and checks what
the installer wrote: exactly one "zarvo" server with the expected command, no "pelu" left when
asked, and every other value as it was in the file before.

usage: check_client_config.py json|toml <servers key> <written file> <file before or -> <command> [--pelu-gone]
"""
import json
import sys
import tomllib


def load(kind, path):
    with open(path, 'rb') as f:
        data = f.read()
    if kind == 'json':
        return json.loads(data.decode('utf-8')) if data.strip() else {}
    return tomllib.loads(data.decode('utf-8'))


def servers_of(kind, key, doc):
    return doc.get('mcp_servers' if kind == 'toml' else key, {})


def main():
    kind, key, written, before, command = sys.argv[1:6]
    pelu_gone = '--pelu-gone' in sys.argv[6:]
    after = load(kind, written)
    old = load(kind, before) if before != '-' else {}
    servers = servers_of(kind, key, after)
    if 'zarvo' not in servers:
        sys.exit('no zarvo server')
    if servers['zarvo'].get('command') != command:
        sys.exit(f"zarvo command is {servers['zarvo'].get('command')!r}")
    if pelu_gone and 'pelu' in servers:
        sys.exit('pelu is still there')
    # Everything else as it was; a servers table left empty counts as absent.
    container = 'mcp_servers' if kind == 'toml' else key
    for doc in (after, old):
        entries = doc.get(container)
        if isinstance(entries, dict):
            entries.pop('zarvo', None)
            if pelu_gone:
                entries.pop('pelu', None)
            if not entries:
                doc.pop(container)
    if after != old:
        sys.exit(f'other content changed:\n{after!r}\n{old!r}')
    print('ok')


main()
