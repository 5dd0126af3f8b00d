import time, subprocess
from test_channels import LOGON, logged_on, start_quib, wait_until, window

def test_profile(quib, settings_dir, scripted):
    server = scripted()
    quib.env.pop("QUIB_EVENT_TRACE", None)
    quib.env.pop("QUIB_STANDIN_JOURNAL", None)
    quib.env["WINEDEBUG"] = "+relay"
    conn = logged_on(quib, settings_dir, server)
    time.sleep(3)
    pid = quib.proc.pid
    quib.log.flush(); print("SIZE", __import__("os").path.getsize(quib.log.name))
    t = time.time()
    conn.send(b"".join(f":irc.test PONG irc.test :x{i}\r\n".encode() for i in range(3)) + b"PING :e\r\n")
    conn.wait_for(b"PONG :e\n", timeout=300)
    print("pong20", time.time() - t)
    import shutil; quib.log.flush(); shutil.copy(quib.log.name, '/tmp/q/display-relay.log')
    quib.close_without_question()
