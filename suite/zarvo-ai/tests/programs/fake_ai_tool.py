#!/usr/bin/env python3
# Stands in for the claude and codex programs: records how it was started and answers as the
# test asks through FAKE_MODE.
import json, os, subprocess, sys, time

record = {"argv": sys.argv[1:], "stdin": sys.stdin.read(), "cwd": os.getcwd(), "path": os.environ.get("PATH", "")}
with open(os.environ["FAKE_RECORD"], "a") as f:
    f.write(json.dumps(record) + "\n")
mode = os.environ.get("FAKE_MODE", "text")
if mode == "text":
    sys.stdout.write(os.environ.get("FAKE_ANSWER", ""))
elif mode == "exit2":
    sys.stdout.write("  only stdout\n")
    sys.exit(2)
elif mode == "stderr":
    sys.stdout.write("some output")
    sys.stderr.write("\n  went wrong \n")
    sys.exit(1)
elif mode == "sleep":
    time.sleep(60)
elif mode == "grandchild":
    child = subprocess.Popen(["sleep", "60"])
    with open(os.environ["FAKE_RECORD"] + ".pid", "w") as f:
        f.write(str(child.pid))
    time.sleep(60)
elif mode == "big":
    sys.stdout.write("x" * (10 * 1024 * 1024))
