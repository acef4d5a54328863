#!/bin/sh
# Tavo agent hook: Claude Code, Codex und Antigravity rufen dieses Skript bei ihren
# Sitzungsereignissen auf. Es liest die Nutzlast des Hooks (ein JSON-Objekt) von stdin und
# haengt eine Ereigniszeile an <container>/ai-sessions/<tool>-<session>.jsonl an; Tavo liest
# diese Dateien und bucht die Zeit der Sitzung.
#
# Aufruf: tavo-agent-hook.sh --tool <name> <start|activity|end>
#         tavo-agent-hook.sh --selftest
#
# Every JSON step runs in Python. The payload, the .tavo line and every path reach the Python
# program only on its standard input, as arguments or through the environment; the program
# text itself is a constant. Without python3 the script does nothing and exits 0, so a tool
# never reports a failed hook because of it.
set -eu

TAVO_HOOK_PY='
import json, os, pwd, re, sys, tempfile, time, shutil

def container_dir():
    # Same rules as the application: ZARVO_CONTAINER_DIR, else an absolute XDG_DATA_HOME, else
    # the home folder (HOME, else the password database) with .local/share.
    given = os.environ.get("ZARVO_CONTAINER_DIR", "")
    if given:
        return given
    data = os.environ.get("XDG_DATA_HOME", "")
    if not data.startswith("/"):
        home = os.environ.get("HOME", "") or pwd.getpwuid(os.getuid()).pw_dir
        data = os.path.join(home, ".local", "share")
    return os.path.join(data, "zarvo")

def json_get(payload, keys):
    try:
        data = json.loads(payload)
    except ValueError:
        data = {}
    if not isinstance(data, dict):
        data = {}
    for key in keys:
        value = data.get(key)
        if isinstance(value, list):
            value = value[0] if value else None
        if value is None or value is False or value == 0 or value == "":
            continue
        return value if isinstance(value, str) else str(value)
    return ""

def sh_dirname(path):
    stripped = path.rstrip("/")
    if not stripped:
        return "/" if path.startswith("/") else "."
    cut = stripped.rfind("/")
    if cut < 0:
        return "."
    return stripped[:cut].rstrip("/") or "/"

def resolve_tavo_project(folder):
    while folder not in ("", "/", "."):
        marker = os.path.join(folder, ".tavo")
        if os.path.isfile(marker):
            with open(marker, "rb") as f:
                first = f.readline()
            return first.rstrip(b"\n").decode("utf-8", "replace")
        parent = sh_dirname(folder)
        if parent == folder:
            break
        folder = parent
    return ""

def file_part(text):
    return re.sub(r"[^A-Za-z0-9._-]", "_", text)[:128]

def emit(folder, tool, kind, session, cwd, project, transcript):
    os.makedirs(folder, exist_ok=True)
    event = {"tool": tool, "sessionId": session, "cwd": cwd}
    if project:
        event["project"] = project
    if transcript:
        event["transcriptPath"] = transcript
    event["kind"] = kind
    event["timestamp"] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    line = (json.dumps(event) + "\n").encode("ascii")
    path = os.path.join(folder, file_part(tool) + "-" + file_part(session) + ".jsonl")
    # One write on a descriptor opened for appending: runs of the same session never mix lines.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        while line:
            line = line[os.write(fd, line):]
    finally:
        os.close(fd)

def context(project):
    name = re.sub(r"[^\w .,&+()/#:-]", " ", project)
    name = " ".join(name.split())[:80].strip()
    if name:
        return "Tavo is tracking this session on the project named \"%s\" (from the .tavo file of this folder)." % name
    return "No .tavo file names a Tavo project for this folder; Tavo may still track this session through its own folder mapping."

def hook(tool, kind, pwd_folder):
    payload = sys.stdin.buffer.read()
    session = json_get(payload, ["session_id", "thread-id", "conversation_id", "conversationId", "sessionId"])
    if not session:
        return 0
    cwd = json_get(payload, ["cwd", "workingDirectory", "workspacePaths"]) or pwd_folder
    transcript = json_get(payload, ["transcript_path", "transcriptPath"])
    project = resolve_tavo_project(cwd)
    try:
        emit(os.path.join(container_dir(), "ai-sessions"), tool, kind, session, cwd, project, transcript)
    except (OSError, ValueError):
        return 1
    if tool == "claude" and kind == "start":
        try:
            sys.stdout.write(json.dumps({"hookSpecificOutput": {"hookEventName": "SessionStart",
                                                                "additionalContext": context(project)}}))
            sys.stdout.flush()
        except OSError:
            pass
    return 0

def read_events(path):
    with open(path, encoding="ascii") as f:
        return [json.loads(line) for line in f]

def selftest():
    work = tempfile.mkdtemp(prefix="tavo-hook-selftest-")
    try:
        out = os.path.join(work, "ai-sessions")
        payload = b"{\"session_id\":\"s1\",\"cwd\":\"/tmp/p\"}"
        s = json_get(payload, ["session_id"])
        c = json_get(payload, ["cwd"])
        if s != "s1" or c != "/tmp/p":
            return "selftest: claude extract failed"
        emit(out, "claude", "start", s, c, "", "")
        event = read_events(os.path.join(out, "claude-s1.jsonl"))[-1]
        if event.get("sessionId") != "s1" or event.get("kind") != "start" or "project" in event or "transcriptPath" in event:
            return "selftest: emit failed (no-project case)"
        if json_get(b"{\"session_id\":\"cx9\",\"cwd\":\"/tmp/q\"}", ["session_id"]) != "cx9":
            return "selftest: codex extract failed"
        payload = b"{\"conversationId\":\"ag1\",\"workspacePaths\":[\"/tmp/proj\"]}"
        s = json_get(payload, ["conversationId"])
        c = json_get(payload, ["workspacePaths"])
        if s != "ag1" or c != "/tmp/proj":
            return "selftest: antigravity extract failed (s=%s c=%s)" % (s, c)
        project_dir = os.path.join(work, "proj")
        os.makedirs(os.path.join(project_dir, "sub", "dir"))
        with open(os.path.join(project_dir, ".tavo"), "w") as f:
            f.write("MyProj\n")
        got = resolve_tavo_project(project_dir)
        if got != "MyProj":
            return "selftest: resolve_tavo_project direct failed (got: %s)" % got
        got2 = resolve_tavo_project(os.path.join(project_dir, "sub", "dir"))
        if got2 != "MyProj":
            return "selftest: resolve_tavo_project walk-up failed (got: %s)" % got2
        emit(out, "claude", "activity", "s2", project_dir, "MyProj", "")
        event = read_events(os.path.join(out, "claude-s2.jsonl"))[-1]
        if event.get("project") != "MyProj" or "transcriptPath" in event:
            return "selftest: emit failed (project case)"
        emit(out, "claude", "end", "s3", "/tmp/p", "", "/tmp/t.jsonl")
        event = read_events(os.path.join(out, "claude-s3.jsonl"))[-1]
        if event.get("transcriptPath") != "/tmp/t.jsonl" or "project" in event:
            return "selftest: emit failed (transcript case)"
        return ""
    except (OSError, ValueError) as e:
        return "selftest: " + str(e)
    finally:
        shutil.rmtree(work, ignore_errors=True)

if sys.argv[1] == "hook":
    sys.exit(hook(sys.argv[2], sys.argv[3], sys.argv[4]))
failure = selftest()
if failure:
    sys.stderr.write(failure + "\n")
    sys.exit(1)
sys.stdout.write("selftest ok\n")
'

have_python() {
  command -v python3 >/dev/null 2>&1
}

if [ "${1:-}" = "--selftest" ]; then
  if ! have_python; then
    echo "selftest: python3 fehlt"
    exit 1
  fi
  exec python3 -c "$TAVO_HOOK_PY" selftest
fi

tool=""
kind=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tool)
      if [ $# -lt 2 ]; then
        tool=""
        break
      fi
      tool="$2"
      shift 2
      ;;
    start|activity|end)
      kind="$1"
      shift
      ;;
    *)
      echo "usage: tavo-agent-hook.sh --tool <name> <start|activity|end>" >&2
      exit 1
      ;;
  esac
done

if [ -z "$tool" ] || [ -z "$kind" ]; then
  echo "usage: --tool <name> <start|activity|end>" >&2
  exit 1
fi

# Ohne Python kein JSON: stiller Erfolg, der Hook soll das Werkzeug nie stoeren.
have_python || exit 0

if python3 -c "$TAVO_HOOK_PY" hook "$tool" "$kind" "${PWD:-$(pwd)}"; then
  exit 0
fi
exit 1
