"""tools/layers on a small tree of three folders: what fails the check, what --update writes and
the figures --report gives. Run by tools/test (pytest)."""
import subprocess
import sys
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parent / "layers"

TABLE = "# bottom first\ncore\nwin\napp\n"
HEAD = "# what may still go up\n"
# core/text.cpp goes up to app/start.h, and is listed; the listed include of win/rec.h is gone.
TREE = {
    "core/text.h": "#pragma once\nint core_len(const char *s);\nint shared_name(void);\n",
    "core/text.cpp": '#include "core/text.h"\n#include "app/start.h"\n'
                     "// app_unused is only in this comment\n"
                     'int core_len(const char *s) { const char *t = "app_quiet"; Later *l;\n'
                     "  return app_start(APP_MAX) + APP_TWO + app_hook(1) + shared_name() + s->app_field; }\n",
    "win/rec.h": '#pragma once\n#include "core/text.h"\nstruct Rec { int id; };\nRec *rec_find(int id);\n',
    "win/rec.cpp": '#include "win/rec.h"\nRec *rec_find(int id) { return nullptr; }\n',
    "app/start.h": "#pragma once\n#define APP_MAX 9\nstruct AppState { int app_field; };\nstruct Later;\n"
                   "enum { APP_ONE, APP_TWO = 2 };\nint app_start(int n);\nint shared_name(void);\n"
                   "void app_unused(void);\nvoid app_quiet(void);\nextern int (*app_hook)(int n);\n",
    "app/start.cpp": '#include "app/start.h"\n#include "win/rec.h"\nint app_start(int n) { return core_len(""); }\n',
}
LISTED = "core/text.cpp -> app/start.h\ncore/text.cpp -> win/rec.h\n"


def make(tmp_path, tree=TREE, listed=LISTED):
    (tmp_path / "tools").mkdir()
    (tmp_path / "tools" / "layers.txt").write_text(TABLE)
    (tmp_path / "tools" / "layers-exceptions.txt").write_text(HEAD + listed)
    for name, text in tree.items():
        path = tmp_path / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return tmp_path


def run(root, *args):
    r = subprocess.run([sys.executable, str(TOOL), "--root", str(root), *args],
                       capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout.splitlines()


STALE = "tools/layers-exceptions.txt:3: core/text.cpp -> win/rec.h is no longer needed: take the line out"
NEW_UP = "src/win/rec.cpp:2: includes app/start.h, a folder above win (tools/layers.txt)"


@pytest.mark.parametrize("change, problems", [
    # Only the stale line fails: the listed upward include passes, downward ones are never listed.
    ({}, [STALE]),
    ({"listed": "core/text.cpp -> app/start.h\n"}, []),
    # A new upward include fails with its file and line, even beside an include of the same folder.
    ({"listed": "core/text.cpp -> app/start.h\n",
      "add": {"win/rec.cpp": '#include "win/rec.h"\n#include "app/start.h"\n'}}, [NEW_UP]),
    # An upward include that is listed for another file does not pass here.
    ({"listed": "core/text.cpp -> app/start.h\nwin/rec.h -> app/start.h\n",
      "add": {"win/rec.cpp": '#include "win/rec.h"\n#include "app/start.h"\n'}},
     [NEW_UP, "tools/layers-exceptions.txt:3: win/rec.h -> app/start.h is no longer needed: take the line out"]),
    # A folder the table does not place fails.
    ({"listed": "core/text.cpp -> app/start.h\n", "add": {"extra/x.h": "#pragma once\n"}},
     ["src/extra: a folder that tools/layers.txt does not place"]),
])
def test_the_check_fails_on_new_upward_includes_stale_lines_and_unplaced_folders(tmp_path, change, problems):
    root = make(tmp_path, {**TREE, **change.get("add", {})}, change.get("listed", LISTED))
    rc, out = run(root)
    end = ["layers: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s")]
    assert out == (problems + end if problems else [])
    assert rc == (1 if problems else 0)


def test_update_writes_the_list_of_today_keeping_its_head(tmp_path):
    root = make(tmp_path, {**TREE, "win/rec.cpp": '#include "app/start.h"\n#include "win/rec.h"\n'})
    rc, out = run(root, "--update")
    assert rc == 0, out
    assert out == ["added: win/rec.cpp -> app/start.h",
                   "tools/layers-exceptions.txt: 2 lines, 1 added, 1 taken out"]
    assert (root / "tools" / "layers-exceptions.txt").read_text() == \
        HEAD + "core/text.cpp -> app/start.h\nwin/rec.cpp -> app/start.h\n"
    assert run(root) == (0, [])


def test_report_gives_the_figures_of_the_tree(tmp_path):
    root = make(tmp_path)
    rc, out = run(root, "--report", "--names")
    assert rc == 1 and out[-2:] == [STALE, "layers: 1 problem"]
    # core reaches app's header and uses four of its names, a function, a macro, an enumerator
    # and a function pointer (app_start, APP_MAX, APP_TWO, app_hook): shared_name is declared by
    # core too, app_unused and app_quiet are only in a comment and a string, Later is only
    # declared ahead and app_field is a member. The cycle: core/text.cpp -> app/start.h ->
    # app/start.cpp (defines app_start) -> win/rec.h -> core/text.h -> core/text.cpp (defines
    # core_len), and win/rec.cpp (defines rec_find of win/rec.h, which it includes).
    assert out[:10] == [
        "layers, bottom to top: core win app",
        "upward includes from core: 1 (from 1 files)",
        "upward includes from win: 0 (from 0 files)",
        "upward includes in all: 1, listed as exceptions: 2",
        "folder pairs used upward: 1 of 3",
        "names used upward: 4",
        "largest cycle of files through includes alone: none",
        "largest cycle of files through headers and what they declare: 6 files (3 headers) in 3 folders",
        "upward pairs (includes, names):",
        "  core         -> app             1    4",
    ]
    assert out[10] == "    APP_MAX APP_TWO app_hook app_start"
