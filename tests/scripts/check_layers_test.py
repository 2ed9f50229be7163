#!/usr/bin/env python3
"""The layer check (scripts/check_layers.py) on small fixture trees."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

# Each case: the tree's files ({path: text}), the baseline's lines, the exit
# status, and texts its output must hold.
CASES = [
    ("downward includes and own-folder ones pass",
     {"shell/a.cpp": '#include "protocol/p.h"\n#include "shell/a.h"\n',
      "shell/a.h": "", "protocol/p.h": '#include "platform/serial.h"\n', "platform/serial.h": ""},
     [], 0, ["0 upward include(s) left, 0 folder pair(s) in cycles"]),
    ("an upward include outside the baseline fails and is named",
     {"protocol/p.cpp": '#include "shell/app_context.h"\n', "shell/app_context.h": ""},
     [], 1, ["protocol/p.cpp -> shell/app_context.h: shell/ is above protocol/"]),
    ("an upward include in the baseline passes and is counted",
     {"protocol/p.cpp": '#include "shell/app_context.h"\n', "shell/app_context.h": ""},
     ["protocol/p.cpp -> shell/app_context.h"], 0, ["1 upward include(s) left"]),
    ("a baseline line that no longer occurs fails and says to delete it",
     {"protocol/p.cpp": '#include "platform/pump.h"\n', "platform/pump.h": ""},
     ["protocol/p.cpp -> shell/app_context.h"], 1,
     ["'protocol/p.cpp -> shell/app_context.h' no longer occurs: delete that line from scripts/layers_baseline.txt"]),
    ("row-mates may not include one another",
     {"firmware/f.cpp": '#include "configuration/c.h"\n', "configuration/c.h": ""},
     [], 1, ["firmware/f.cpp -> configuration/c.h: firmware/ and configuration/ are row-mates"]),
    ("a file belongs to its longest table folder: linux/ code above platform/",
     {"platform/serial.cpp": '#include "platform/linux/serial_posix.h"\n',
      "platform/linux/serial_posix.h": '#include "platform/serial.h"\n', "platform/serial.h": ""},
     [], 1, ["platform/serial.cpp -> platform/linux/serial_posix.h: platform/linux/ is above platform/"]),
    ("a two-way pair is a cycle, reported with the folders in it",
     {"settings/s.cpp": '#include "shell/frm_main.h"\n', "shell/frm_main.h": '#include "settings/s.h"\n',
      "settings/s.h": ""},
     ["settings/s.cpp -> shell/frm_main.h"], 0,
     ["1 folder pair(s) in cycles: settings<->shell", "cycle among shell, settings"]),
    ("a name beside the including file is that file; tests and commented-out includes are not read",
     {"protocol/p.cpp": '#include "p.h"\n// #include "shell/frm_main.h"\n', "protocol/p.h": "",
      "tests/protocol/p_test.cpp": '#include "shell/frm_main.h"\n', "shell/frm_main.h": ""},
     [], 0, ["0 upward include(s) left"]),
    ("an include into a folder outside the table fails",
     {"net/n.cpp": '#include "tests/fake_front_end.h"\n'},
     [], 1, ["net/n.cpp includes tests/fake_front_end.h, which is in no folder of the layer table"]),
    ("a malformed baseline line fails",
     {"net/n.cpp": ""},
     ["net/n.cpp includes shell/x.h"], 1, ["expected 'from/file.cpp -> to/header.h'"]),
]


class CheckLayers(unittest.TestCase):
    def run_check(self, files, baseline):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            os.makedirs(os.path.join(root, "scripts"), exist_ok=True)
            with open(os.path.join(root, "scripts", "layers_baseline.txt"), "w") as f:
                f.write("# known upward includes\n" + "".join(line + "\n" for line in baseline))
            done = subprocess.run([sys.executable, SCRIPT, "--root", root],
                                  capture_output=True, text=True, timeout=30)
            return done.returncode, done.stdout + done.stderr

    def test_cases(self):
        for name, files, baseline, status, expected in CASES:
            with self.subTest(name):
                code, output = self.run_check(files, baseline)
                self.assertEqual(code, status, output)
                for text in expected:
                    self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
