"""The frame under Wine: how it closes, its menus and display modes, and the layout of its
bars and MDI client."""

import configparser

WM_ENDSESSION = 0x0016
WM_COMMAND = 0x0111


def write_ini(settings, text):
    settings.mkdir(parents=True, exist_ok=True)
    (settings / "quib.ini").write_text(text)


def read_ini(settings):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.read(settings / "quib.ini")
    return ini


def option(settings, vector, position):
    """One field of an option vector in quib.ini ("" when the vector is shorter)."""
    fields = read_ini(settings)["options"][vector].split(",")
    return fields[position] if position < len(fields) else ""


def vector(**positions):
    """An option vector with the given positions (p3=1 ...) and every other field empty."""
    size = max(int(k[1:]) for k in positions) + 1
    fields = [""] * size
    for k, v in positions.items():
        fields[int(k[1:])] = str(v)
    return ",".join(fields)


def children(info):
    by_class = {}
    for c in info["children"]:
        if c["parent"] == info["hwnd"]:
            by_class[c["class"]] = c
    return by_class


def edges(child):
    x, y, w, h = child["rect"]
    return x, y, x + w, y + h


# ---- Closing ------------------------------------------------------------------------------


def test_close_with_defaults_asks_nothing(quib):
    quib.start()
    assert quib.close() == 0
    # The frame's place is kept for the next start.
    assert read_ini(quib.settings).has_option("windows", "main")


def test_fixed_main_position_is_not_written_at_exit(quib_factory, tmp_path):
    saved = "100,700,50,500,0"
    free = quib_factory(tmp_path / "free")
    write_ini(free.settings, f"[windows]\nmain={saved}\n")
    free.start()
    assert free.info()["rect"] == [100, 50, 700, 500]
    assert free.close() == 0
    assert read_ini(free.settings)["windows"]["main"] != saved  # written again, in full

    fixed = quib_factory(tmp_path / "fixed")
    write_ini(fixed.settings, f"[windows]\nmain={saved}\n[options]\nn6={vector(p16=1)}\n")
    fixed.start()
    assert fixed.close() == 0
    assert read_ini(fixed.settings)["windows"]["main"] == saved


def test_saved_maximised_state_goes_to_the_tray(quib):
    # State 4 was maximised in the tray: the frame is made maximised and then goes to the
    # tray, or is minimised when no tray icon can be added (as here).
    write_ini(quib.settings, "[windows]\nmain=100,700,50,500,4\n")
    quib.start()
    info = quib.info()
    assert info["iconic"] == 1
    assert quib.close() == 0


def test_confirm_option_asks_with_the_first_line_alone(quib):
    write_ini(quib.settings, "[options]\nn7=" + vector(p3=1) + "\n")
    quib.start()
    quib.probe("close")
    box = quib.dialog()
    assert box, "no question"
    assert box["title"]
    prompt = quib.ctl(box, 180)
    assert prompt and "\r\n" not in prompt
    # Yes and No: the third button is hidden.
    shown = {c["id"]: c["visible"] for c in box["children"]}
    assert shown[1] and shown[2] and not shown[7]
    quib.ctl(box, 2, "click")  # No: the frame stays
    assert quib.probe("gone", "3").returncode == 1
    assert quib.close_without_question() == 0


def test_end_of_session_closes_without_asking(quib):
    write_ini(quib.settings, "[options]\nn7=" + vector(p3=1) + "\n")
    quib.start()
    quib.post(WM_ENDSESSION, 1, 0)
    assert quib.wait_exit(30) == 0


# ---- Menus and display modes ----------------------------------------------------------------


def test_hiding_the_menu_bar_gives_its_height_to_the_bars(quib):
    quib.start()
    before = edges(children(quib.info())["Quib_ToolBar"])
    quib.send(WM_COMMAND, 110)
    after = edges(children(quib.info())["Quib_ToolBar"])
    assert after[1] < before[1]  # the client area now starts higher
    quib.send(WM_COMMAND, 110)
    assert edges(children(quib.info())["Quib_ToolBar"]) == before
    assert quib.close() == 0
    assert read_ini(quib.settings)["options"]["n5"].split(",")[33] == "1"


def test_compact_mode_and_back(quib):
    quib.start()
    normal_rect = quib.info()["rect"]
    quib.send(WM_COMMAND, 123)
    info = quib.info()
    x, y, w, h = info["rect"]
    assert (w, h) == (260, 400)
    assert (x, y) == (1024 // 2 - 130, 768 // 2 - 200)
    bars = children(info)
    assert bars["MDIClient"]["rect"][3] == 0  # nothing left for the MDI client
    tree, tool = bars["Quib_TreeBar"], bars["Quib_ToolBar"]
    # The treebar fills the width the toolbar beside it leaves (two columns of buttons here).
    assert tree["visible"] == 1 and tree["rect"][2] >= 150
    assert not tool["visible"] or tree["rect"][0] == tool["rect"][0] + tool["rect"][2]

    quib.send(WM_COMMAND, 122)
    assert quib.info()["rect"] == normal_rect
    assert quib.close() == 0
    mode = read_ini(quib.settings)["mode"]
    assert mode["state"] == "normal"
    assert len(mode["normal"].split(",")) == 15
    assert mode["normal"].split(",")[:4] == [str(v) for v in normal_rect]
    assert len(mode["compact"].split(",")) == 15


# ---- Layout of the bars --------------------------------------------------------------------


def test_default_layout_puts_the_bars_at_the_top_and_the_treebar_left(quib):
    quib.start()
    bars = children(quib.info())
    tool, switch, tree, mdi = (edges(bars[c]) for c in ("Quib_ToolBar", "Quib_SwitchBar", "Quib_TreeBar", "MDIClient"))
    assert tool[3] - tool[1] == 27
    assert switch[1] == tool[3] and switch[3] - switch[1] == 29
    assert tree[1] == switch[3] and tree[2] - tree[0] == 168 and tree[0] == tool[0]
    assert mdi[0] == tree[2] and mdi[1] == switch[3] and mdi[3] == tree[3]
    assert quib.close() == 0


def test_toolbar_on_the_left_keeps_the_switchbar_right_of_it(quib):
    write_ini(quib.settings, "[options]\nn8=" + vector(p0=2, p2=0) + "\n")
    quib.start()
    bars = children(quib.info())
    tool, switch = edges(bars["Quib_ToolBar"]), edges(bars["Quib_SwitchBar"])
    assert tool[2] - tool[0] == 27
    assert switch[0] == tool[2] and switch[1] == tool[1]
    assert bars["Quib_TreeBar"]["visible"] == 0
    assert quib.close() == 0
