#!/usr/bin/env python3
"""A second suite application for tests, acting as the invoicing (ranvo), meetings (pelu) and
contacts applications: it writes the shared suite store as another application of the suite
would, with plain SQL under the store's lock files (flock), and then announces the change on
the change bus.

    suite_peer.py queue-action CONTAINER ACTION_ID PARAMS_JSON   prints the queued run's id
    suite_peer.py outcome CONTAINER RUN_ID                       prints "state result-or-error"
    suite_peer.py event CONTAINER APP TYPE URN PAYLOAD_JSON      appends to event_log, prints its seq
    suite_peer.py organization CONTAINER ID NAME DOMAIN VAT_ID ADDRESS
                                                                 writes an organisation ("-": null)
    suite_peer.py engagement CONTAINER ID ORG_ID TITLE CONTACT_ID
                                                                 writes an engagement ("-": null)
    suite_peer.py edge CONTAINER APP FROM_URN TO_URN TYPE        writes an edge
    suite_peer.py catalog-state CONTAINER URN STATE              the catalog item's state (active,
                                                                 archived, deleted) and its
                                                                 "catalog.changed" event, under
                                                                 catalog.oslock
    suite_peer.py node CONTAINER APP URN TYPE TITLE PROPS_JSON   writes a node of
                                                                 <app>.projection.sqlite
    suite_peer.py prune CONTAINER THROUGH_SEQ                    drops the log through the seq and
                                                                 raises minSeq to it
    suite_peer.py hold CONTAINER LOCK_NAME SECONDS               holds <container>/<LOCK_NAME>;
                                                                 prints "held" once it has it
    suite_peer.py present CONTAINER APP SECONDS                  holds runtime/apps/<app>.alive;
                                                                 prints "present" once it has it
"""

import contextlib
import datetime
import fcntl
import os
import sqlite3
import sys
import time
import uuid


@contextlib.contextmanager
def held(path):
    """The exclusive flock on a lock file, as the suite's own writers take it."""
    with open(path, "a+b") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def now_text():
    """RFC 3339 in UTC with three fraction digits, as the suite stamps its rows."""
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"


def post_change(container):
    """Advances the counter in graph.changed under the change bus's lock, atomically."""
    counter = os.path.join(container, "graph.changed")
    with held(os.path.join(container, "changebus.oslock")):
        try:
            with open(counter, encoding="ascii") as current:
                value = int(current.read().strip() or "0")
        except (FileNotFoundError, ValueError):
            value = 0
        temporary = os.path.join(container, f".graph.changed.{os.getpid()}.{uuid.uuid4()}.tmp")
        with open(temporary, "w", encoding="ascii") as written:
            written.write(f"{value + 1}\n")
            written.flush()
            os.fsync(written.fileno())
        os.replace(temporary, counter)


def null_for_dash(value):
    return None if value == "-" else value


def core_writes(container, statements):
    """The statements in one transaction under core.oslock; the last one's row id."""
    with held(os.path.join(container, "core.oslock")):
        db = sqlite3.connect(os.path.join(container, "core.sqlite"), timeout=10, isolation_level=None)
        try:
            db.execute("BEGIN IMMEDIATE")
            last = None
            for statement, parameters in statements:
                last = db.execute(statement, parameters).lastrowid
            db.execute("COMMIT")
        finally:
            db.close()
    post_change(container)
    return last


def core_write(container, statement, parameters):
    return core_writes(container, [(statement, parameters)])


def event(container, app, event_type, urn, payload):
    seq = core_write(
        container,
        "INSERT INTO event_log (type, urn, payloadJSON, app, ts) VALUES (?1, ?2, ?3, ?4, ?5)",
        (event_type, urn, payload, app, now_text()),
    )
    print(seq)


def organization(container, org_id, name, domain, vat_id, address):
    stamp = now_text()
    core_write(
        container,
        "INSERT INTO organizations (id, name, domain, vatId, address, createdAt, updatedAt) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
        "domain = excluded.domain, vatId = excluded.vatId, address = excluded.address, updatedAt = excluded.updatedAt",
        (org_id, name, null_for_dash(domain), null_for_dash(vat_id), null_for_dash(address), stamp),
    )


def engagement(container, engagement_id, org_id, title, contact_id):
    stamp = now_text()
    core_write(
        container,
        "INSERT INTO engagements (id, title, orgId, contactId, status, createdAt, updatedAt) "
        "VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?5) ON CONFLICT(id) DO UPDATE SET title = excluded.title, "
        "orgId = excluded.orgId, contactId = excluded.contactId, updatedAt = excluded.updatedAt",
        (engagement_id, title, null_for_dash(org_id), null_for_dash(contact_id), stamp),
    )


def edge(container, app, from_urn, to_urn, edge_type):
    core_write(
        container,
        "INSERT OR IGNORE INTO edges (id, fromUrn, toUrn, type, propsJSON, createdBy, createdAt) "
        "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6)",
        (str(uuid.uuid4()), from_urn, to_urn, edge_type, app, now_text()),
    )


def catalog_state(container, urn, state):
    key = f"catalog.state.{urn}"
    if state == "active":
        change = ("DELETE FROM meta WHERE key = ?1", (key,))
    else:
        change = ("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)", (key, state))
    with held(os.path.join(container, "catalog.oslock")):
        core_writes(
            container,
            [
                change,
                (
                    "INSERT INTO event_log (type, urn, payloadJSON, app, ts) VALUES ('catalog.changed', ?1, '{}', 'core', ?2)",
                    (urn, now_text()),
                ),
            ],
        )


def node(container, app, urn, node_type, title, props):
    """A node of the application's own projection, which its application made before."""
    path = os.path.join(container, f"{app}.projection.sqlite")
    if not os.path.exists(path):
        raise SystemExit(f"{path} is missing: the suite store opens projections before they are written")
    db = sqlite3.connect(path, timeout=10, isolation_level=None)
    try:
        db.execute("BEGIN IMMEDIATE")
        db.execute(
            "INSERT INTO nodes (urn, type, app, title, propsJSON, searchText, updatedAt) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?4, ?6) ON CONFLICT(urn) DO UPDATE SET title = excluded.title, "
            "propsJSON = excluded.propsJSON, searchText = excluded.searchText, updatedAt = excluded.updatedAt",
            (urn, node_type, app, title, props, now_text()),
        )
        db.execute("COMMIT")
    finally:
        db.close()
    post_change(container)


def prune(container, through_seq):
    core_writes(
        container,
        [
            ("DELETE FROM event_log WHERE seq <= ?1", (int(through_seq),)),
            ("INSERT OR REPLACE INTO meta (key, value) VALUES ('minSeq', ?1)", (str(int(through_seq)),)),
        ],
    )


def hold_for(path, seconds, word):
    with held(path):
        print(word, flush=True)
        time.sleep(float(seconds))


def hold(container, lock_name, seconds):
    hold_for(os.path.join(container, lock_name), seconds, "held")


def present(container, app, seconds):
    folder = os.path.join(container, "runtime", "apps")
    os.makedirs(folder, exist_ok=True)
    hold_for(os.path.join(folder, f"{app}.alive"), seconds, "present")


def queue_action(container, action_id, params):
    run_id = str(uuid.uuid4())
    stamp = now_text()
    core_write(
        container,
        "INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt) "
        "VALUES (?1, ?2, ?3, 'pending', ?4, ?4)",
        (run_id, action_id, params, stamp),
    )
    print(run_id)


def outcome(container, run_id):
    db = sqlite3.connect(f"file:{os.path.join(container, 'core.sqlite')}?mode=ro", uri=True, timeout=10)
    try:
        row = db.execute(
            "SELECT state, coalesce(resultJSON, errorText, '') FROM action_queue WHERE id = ?1", (run_id,)
        ).fetchone()
    finally:
        db.close()
    print(f"{row[0]} {row[1]}" if row else "missing")


def main(argv):
    commands = {
        "queue-action": (queue_action, 3),
        "outcome": (outcome, 2),
        "event": (event, 5),
        "organization": (organization, 6),
        "engagement": (engagement, 5),
        "edge": (edge, 5),
        "catalog-state": (catalog_state, 3),
        "node": (node, 6),
        "prune": (prune, 2),
        "hold": (hold, 3),
        "present": (present, 3),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    command, _ = commands[argv[1]]
    command(*argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
