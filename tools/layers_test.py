"""tools/layers on small trees: what fails the check, what --update writes, the figures --report
gives, and that the ground floors (core and win) take no exceptions. Run by tools/test (pytest)."""
import subprocess
import sys
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parent / "layers"

TABLE = "# bottom first\nbase\nrec\napp\n"
HEAD = "# what may still go up\n"
# Three folders that are not the ground floors: base/text.cpp goes up to app/start.h, and is
# listed; the listed include of rec/rec.h is gone.
TREE = {
    "base/text.h": "#pragma once\nint base_len(const char *s);\nint shared_name(void);\n",
    "base/text.cpp": '#include "base/text.h"\n#include "app/start.h"\n'
                     "// app_unused is only in this comment\n"
                     'int base_len(const char *s) { const char *t = "app_quiet"; Later *l;\n'
                     "  return app_start(APP_MAX) + APP_TWO + app_hook(1) + shared_name() + s->app_field; }\n",
    "rec/rec.h": '#pragma once\n#include "base/text.h"\nstruct Rec { int id; };\nRec *rec_find(int id);\n',
    "rec/rec.cpp": '#include "rec/rec.h"\nRec *rec_find(int id) { return nullptr; }\n',
    "app/start.h": "#pragma once\n#define APP_MAX 9\nstruct AppState { int app_field; };\nstruct Later;\n"
                   "enum { APP_ONE, APP_TWO = 2 };\nint app_start(int n);\nint shared_name(void);\n"
                   "void app_unused(void);\nvoid app_quiet(void);\nextern int (*app_hook)(int n);\n",
    "app/start.cpp": '#include "app/start.h"\n#include "rec/rec.h"\nint app_start(int n) { return base_len(""); }\n',
}
LISTED = "base/text.cpp -> app/start.h\nbase/text.cpp -> rec/rec.h\n"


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


STALE = "tools/layers-exceptions.txt:3: base/text.cpp -> rec/rec.h is no longer needed: take the line out"
NEW_UP = "src/rec/rec.cpp:2: includes app/start.h, a folder above rec (tools/layers.txt)"


@pytest.mark.parametrize("change, problems", [
    # Only the stale line fails: the listed upward include passes, downward ones are never listed.
    ({}, [STALE]),
    ({"listed": "base/text.cpp -> app/start.h\n"}, []),
    # A new upward include fails with its file and line, even beside an include of the same folder.
    ({"listed": "base/text.cpp -> app/start.h\n",
      "add": {"rec/rec.cpp": '#include "rec/rec.h"\n#include "app/start.h"\n'}}, [NEW_UP]),
    # An upward include that is listed for another file does not pass here.
    ({"listed": "base/text.cpp -> app/start.h\nrec/rec.h -> app/start.h\n",
      "add": {"rec/rec.cpp": '#include "rec/rec.h"\n#include "app/start.h"\n'}},
     [NEW_UP, "tools/layers-exceptions.txt:3: rec/rec.h -> app/start.h is no longer needed: take the line out"]),
    # A folder the table does not place fails.
    ({"listed": "base/text.cpp -> app/start.h\n", "add": {"extra/x.h": "#pragma once\n"}},
     ["src/extra: a folder that tools/layers.txt does not place"]),
])
def test_the_check_fails_on_new_upward_includes_stale_lines_and_unplaced_folders(tmp_path, change, problems):
    root = make(tmp_path, {**TREE, **change.get("add", {})}, change.get("listed", LISTED))
    rc, out = run(root)
    end = ["layers: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s")]
    assert out == (problems + end if problems else [])
    assert rc == (1 if problems else 0)


def test_update_writes_the_list_of_today_keeping_its_head(tmp_path):
    root = make(tmp_path, {**TREE, "rec/rec.cpp": '#include "app/start.h"\n#include "rec/rec.h"\n'})
    rc, out = run(root, "--update")
    assert rc == 0, out
    assert out == ["added: rec/rec.cpp -> app/start.h",
                   "tools/layers-exceptions.txt: 2 lines, 1 added, 1 taken out"]
    assert (root / "tools" / "layers-exceptions.txt").read_text() == \
        HEAD + "base/text.cpp -> app/start.h\nrec/rec.cpp -> app/start.h\n"
    assert run(root) == (0, [])


def test_report_gives_the_figures_of_the_tree(tmp_path):
    root = make(tmp_path)
    rc, out = run(root, "--report", "--names")
    assert rc == 1 and out[-2:] == [STALE, "layers: 1 problem"]
    # base reaches app's header and uses four of its names, a function, a macro, an enumerator
    # and a function pointer (app_start, APP_MAX, APP_TWO, app_hook): shared_name is declared by
    # base too, app_unused and app_quiet are only in a comment and a string, Later is only
    # declared ahead and app_field is a member. The cycle: base/text.cpp -> app/start.h ->
    # app/start.cpp (defines app_start) -> rec/rec.h -> base/text.h -> base/text.cpp (defines
    # base_len), and rec/rec.cpp (defines rec_find of rec/rec.h, which it includes).
    assert out[:8] == [
        "layers, bottom to top: base rec app",
        "upward includes in all: 1, listed as exceptions: 2",
        "folder pairs used upward: 1 of 3",
        "names used upward: 4",
        "largest cycle of files through includes alone: none",
        "largest cycle of files through headers and what they declare: 6 files (3 headers) in 3 folders",
        "upward pairs (includes, names):",
        "  base         -> app             1    4",
    ]
    assert out[8] == "    APP_MAX APP_TWO app_hook app_start"


# The ground floors below a folder of the program: core/text.cpp and win/rec.cpp go up to it.
GROUND_TABLE = "core\nwin\napp\n"
GROUND_TREE = {
    "core/text.h": "#pragma once\nint text_len(const char *s);\n",
    "core/text.cpp": '#include "core/text.h"\n#include "app/start.h"\nint text_len(const char *s) { return app_start(0); }\n',
    "win/rec.h": '#pragma once\n#include "core/text.h"\nstruct Rec { int id; };\n',
    "win/rec.cpp": '#include "win/rec.h"\n#include "app/start.h"\nint rec_count(void) { return app_start(1); }\n',
    "app/start.h": "#pragma once\nint app_start(int n);\n",
    "app/start.cpp": '#include "app/start.h"\n#include "win/rec.h"\nint app_start(int n) { return n; }\n',
}
CORE_UP = "src/core/text.cpp:2: includes app/start.h, a folder above core (tools/layers.txt)"
WIN_UP = "src/win/rec.cpp:2: includes app/start.h, a folder above win (tools/layers.txt)"


def make_ground(tmp_path, listed, tree=GROUND_TREE):
    root = make(tmp_path, tree, listed)
    (root / "tools" / "layers.txt").write_text(GROUND_TABLE)
    return root


def refused(n, line, folder):
    return "tools/layers-exceptions.txt:%d: %s: %s takes no exceptions: take the line out" % (n, line, folder)


@pytest.mark.parametrize("listed, tree_change, problems", [
    # Unlisted, each upward include of the ground floors fails.
    ("", {}, [CORE_UP, WIN_UP]),
    # Listed, the include fails all the same and so does its line.
    ("core/text.cpp -> app/start.h\nwin/rec.cpp -> app/start.h\n", {},
     [CORE_UP, WIN_UP, refused(2, "core/text.cpp -> app/start.h", "core"),
      refused(3, "win/rec.cpp -> app/start.h", "win")]),
    # A line of theirs fails even when its include has gone, as refused, not as stale.
    ("win/rec.cpp -> app/start.h\n",
     {"core/text.cpp": '#include "core/text.h"\n', "win/rec.cpp": '#include "win/rec.h"\n'},
     [refused(2, "win/rec.cpp -> app/start.h", "win")]),
    # The same line for the folder above them is an ordinary exception.
    ("app/start.cpp -> core/text.h\n",
     {"core/text.cpp": '#include "core/text.h"\n', "win/rec.cpp": '#include "win/rec.h"\n'},
     ["tools/layers-exceptions.txt:2: app/start.cpp -> core/text.h is no longer needed: take the line out"]),
])
def test_core_and_win_take_no_exceptions(tmp_path, listed, tree_change, problems):
    root = make_ground(tmp_path, listed, {**GROUND_TREE, **tree_change})
    rc, out = run(root)
    assert out == problems + ["layers: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s")]
    assert rc == 1


def test_update_lists_no_upward_include_of_core_or_win(tmp_path):
    tree = {**GROUND_TREE, "app/view.h": "#pragma once\n",
            "win/rec.cpp": '#include "win/rec.h"\n#include "app/view.h"\n'}
    root = make_ground(tmp_path, "core/text.cpp -> app/start.h\n", tree)
    rc, out = run(root, "--update", "--report")
    assert out[0] == "tools/layers-exceptions.txt: 0 lines, 0 added, 1 taken out"
    assert out[2:5] == ["upward includes from core: 1 (from 1 files)",
                        "upward includes from win: 1 (from 1 files)",
                        "upward includes in all: 2, listed as exceptions: 0"]
    assert out[-3:] == [CORE_UP, "src/win/rec.cpp:2: includes app/view.h, a folder above win (tools/layers.txt)",
                        "layers: 2 problems"]
    assert rc == 1
    assert (root / "tools" / "layers-exceptions.txt").read_text() == HEAD
