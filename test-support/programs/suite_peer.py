#!/usr/bin/env python3
"""A second suite application for tests: it writes the shared suite store as another
application of the suite would, with plain SQL under the store's lock files (flock), and then
announces the change on the change bus.

    suite_peer.py queue-action CONTAINER ACTION_ID PARAMS_JSON   prints the queued run's id
    suite_peer.py outcome CONTAINER RUN_ID                       prints "state result-or-error"
"""

import contextlib
import datetime
import fcntl
import os
import sqlite3
import sys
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


def core_write(container, statement, parameters):
    with held(os.path.join(container, "core.oslock")):
        db = sqlite3.connect(os.path.join(container, "core.sqlite"), timeout=10, isolation_level=None)
        try:
            db.execute("BEGIN IMMEDIATE")
            db.execute(statement, parameters)
            db.execute("COMMIT")
        finally:
            db.close()
    post_change(container)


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
    commands = {"queue-action": (queue_action, 3), "outcome": (outcome, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    command, _ = commands[argv[1]]
    command(*argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
