#!/usr/bin/env python3
"""scripts/check-layers on small trees made in a temporary folder: a clean stack, an upward
include, a cycle, a peer include, a file outside every layer."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'check-layers')

LAYERS = 'json\nstate\nmain mini\nstartup\n'


def run(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'app'))
        with open(os.path.join(root, 'app', 'layers.txt'), 'w', encoding='utf-8') as handle:
            handle.write(layers)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as handle:
                handle.write(text)
        done = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
        return done.returncode, done.stdout


CLEAN = {
    'app/src/json/escape.hpp': '#pragma once\n',
    'app/src/json/escape.cpp': '#include "escape.hpp"\n',
    'app/include/tavo_app/state/store.hpp': '#pragma once\n#include <string>\n',
    'app/src/state/store.cpp': '#include "tavo_app/state/store.hpp"\n#include "json/escape.hpp"\n',
    'app/src/main/window.cpp': '#include "tavo_app/state/store.hpp"\n#include "tavo_core/result.hpp"\n',
    'app/src/mini/pill.cpp': '#include "json/escape.hpp"\n',
    'app/src/startup/run.cpp': '#include "main/window.cpp"\n#include "mini/pill.cpp"\n',
}


class CheckLayers(unittest.TestCase):
    def test_a_clean_stack_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_fault_is_named_with_its_file_line_and_include(self):
        cases = [
            ('upward include',
             {'app/src/json/escape.cpp': '#include "escape.hpp"\n\n#include "tavo_app/state/store.hpp"\n'},
             ['app/src/json/escape.cpp:3: #include "tavo_app/state/store.hpp": json includes state, a higher layer']),
            ('peer include',
             {'app/src/mini/pill.cpp': '#include "main/window.cpp"\n'},
             ['app/src/mini/pill.cpp:1: #include "main/window.cpp": mini includes main, a peer on the same layer']),
            ('cycle',
             {'app/src/json/escape.hpp': '#pragma once\n#include "state/local.hpp"\n',
              'app/src/state/local.hpp': '#pragma once\n'},
             ['folder cycle json -> state -> json:',
              '    app/src/json/escape.hpp:2: #include "state/local.hpp"',
              '    app/src/state/store.cpp:2: #include "json/escape.hpp"']),
            ('file at the root',
             {'app/src/stray.cpp': '#include "tavo_app/state/store.hpp"\n'},
             ['app/src/stray.cpp: at the root of its tree, outside every layer folder']),
            ('folder in no layer',
             {'app/src/helpers/x.cpp': '#include "json/escape.hpp"\n'},
             ['app/src/helpers/x.cpp: folder helpers is in no layer of app/layers.txt']),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **change})
                self.assertEqual(code, 1, out)
                for line in expected:
                    self.assertIn(line, out)

    def test_an_include_beside_the_file_counts_for_its_folder(self):
        code, out = run({**CLEAN, 'app/src/state/local.hpp': '#pragma once\n',
                         'app/src/json/reader.cpp': '#include "../state/local.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn('app/src/json/reader.cpp:1: #include "../state/local.hpp": json includes state', out)

    def test_a_folder_listed_twice_is_refused(self):
        code, out = run(CLEAN, layers=LAYERS + 'json\n')
        self.assertEqual(code, 1, out)
        self.assertIn('folder json is listed twice', out)


if __name__ == '__main__':
    unittest.main()
