#!/usr/bin/env python3
# Stands in for the claude and codex programs in the real program's tests, copied under their
# name into a folder first on PATH. Every run appends how it was started to "ai-calls.jsonl"
# beside it (its name, arguments and standard input) and answers with the first entry of
# "ai-answers.json" beside it ([[text, answer], ...]) whose text the input holds: the answer
# written to standard output, or, when it is null, an exit with status 1. Nothing found
# answers an empty candidate list.
import json
import os
import sys

here = os.path.dirname(os.path.realpath(__file__))
stdin = sys.stdin.read()
with open(os.path.join(here, "ai-calls.jsonl"), "a", encoding="utf-8") as calls:
    calls.write(json.dumps({"name": os.path.basename(sys.argv[0]), "argv": sys.argv[1:], "stdin": stdin}) + "\n")

answers = []
try:
    with open(os.path.join(here, "ai-answers.json"), encoding="utf-8") as f:
        answers = json.load(f)
except FileNotFoundError:
    pass
for text, answer in answers:
    if text in stdin:
        if answer is None:
            sys.stderr.write("the model is not reachable\n")
            sys.exit(1)
        sys.stdout.write(answer)
        sys.exit(0)
sys.stdout.write('```json\n{"candidates": []}\n```\n')
