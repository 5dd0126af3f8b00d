"""What the program starts after it has ended: itself again, or nothing."""
import json

# Close-request flags: 1 no confirmation, 2 start again, 4 start the downloaded update.
CLOSE_RESTART = "3"
CLOSE_UPDATE = "5"


def test_restart_starts_a_new_instance_after_the_old_one_ended(quib):
    quib.start()
    old_pid = quib.info()["pid"]
    quib.probe("close", CLOSE_RESTART)
    assert quib.wait_exit(30) == 0
    # The new process is started without parameters, so it no longer names this settings folder.
    assert quib.probe("wait", "60", timeout=90, any_frame=True).returncode == 0
    try:
        info = json.loads(quib.probe("info", any_frame=True).stdout)
        assert info["pid"] != old_pid
    finally:
        quib.probe("close", "1", any_frame=True)
        assert quib.probe("gone", "30", timeout=60, any_frame=True).returncode == 0


def test_update_exit_without_a_checked_download_starts_nothing(quib):
    quib.start()
    quib.probe("close", CLOSE_UPDATE)
    assert quib.wait_exit(30) == 0
    # No frame may come up again: the wait runs out (exit 1) instead of finding one.
    assert quib.probe("wait", "5", timeout=60, any_frame=True).returncode == 1
