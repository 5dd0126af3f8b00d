"""Start-up and shutdown of the whole program under Wine."""


def test_frame_appears_and_closes_cleanly(quib, screenshot):
    quib.start()
    info = quib.info()
    assert info["class"] == "Quib"
    assert info["title"] == "Quib"
    assert info["visible"] == 1
    assert info["pid"] > 0
    screenshot()
    assert quib.close() == 0
    assert quib.probe("gone", "5").returncode == 0


def test_frame_geometry_without_saved_placement(quib):
    # 1024x768 screen: three quarters of the width, six sevenths of the height, centred.
    quib.start()
    x, y, w, h = quib.info()["rect"]
    assert (x, y, w, h) == (128, 55, 768, 658)
    assert quib.close() == 0

