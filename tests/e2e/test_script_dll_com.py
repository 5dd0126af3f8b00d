"""Script DLL calls and automation objects in the running program: values and handed-back
lines, a threaded call finished through the frame with an alias as its callback, an unload
asked for while that call is held, the greeting at exit; the tree's own automation server
registered, opened by its ProgID, called directly and on a worker, and a fault inside it."""

from conftest import BUILD, status_lines, unix_to_windows, wait_until


def start(quib, settings_dir, log):
    (settings_dir / "quib.ini").write_text("[quib]\r\nnick=alice\r\n")
    quib.env["QUIB_DLL_LOG"] = unix_to_windows(log)
    quib.args = ["-noconnect"]
    quib.start()



def log_lines(log):
    return log.read_text().splitlines() if log.exists() else []


def test_dll_calls_threaded_and_direct_and_the_greeting_at_exit(quib, settings_dir, tmp_path):
    log = tmp_path / "dll.log"
    start(quib, settings_dir, log)
    keep = unix_to_windows(BUILD / "keepdll.dll")
    assert quib.evaluate(f"$dll({keep},echo,hi there)")[1] == "hi there"
    assert quib.command(f"/dll {keep} cmd")[0] == 1
    assert "got x" in status_lines(quib)
    assert quib.command("/alias cb set %cb $1-")[0] == 1
    # A held worker: an unload meanwhile leaves the DLL, whose call then finishes here.
    assert quib.command(f"/dll -m cb {keep} hold e2e")[0] == 1
    wait_until(lambda: "keep hold e2e" in log_lines(log))
    assert quib.command("/dll -u keepdll.dll")[0] == 1
    assert quib.evaluate("$dll(0)")[1] == "1"
    assert quib.evaluate("%cb")[1] == ""
    assert quib.command(f"/dll {keep} release e2e")[0] == 1
    wait_until(lambda: quib.evaluate("%cb")[1] != "")
    assert quib.evaluate("%cb")[1].lower() == keep.lower()
    assert "held e2e" in status_lines(quib)
    assert not any(line.startswith("keep UnloadDll") for line in log_lines(log))
    # At exit the DLL is told, once.
    assert quib.close_without_question() == 0
    lines = log_lines(log)
    assert lines[0].startswith("keep LoadDll version ")
    assert [line for line in lines if "UnloadDll" in line] == ["keep UnloadDll 2"]


def test_an_automation_server_registered_and_driven_by_script(quib, settings_dir, tmp_path):
    start(quib, settings_dir, tmp_path / "dll.log")
    server = unix_to_windows(BUILD / "testsrv.dll")
    assert quib.command(f"/comreg {server}")[0] == 1
    try:
        assert "* Registered COM server testsrv.dll" in status_lines(quib)
        assert quib.command("/comopen t QuibTest.Object")[0] == 1
        assert quib.evaluate("$com(t,Echo,1,bstr,hi) $com(t).result $comerr")[1] == "1 hi 0"
        assert quib.evaluate("$com(t,Child,2,dispatch* kid) $com(kid).progid")[1] == "1 QuibTest.Child"
        assert quib.evaluate("$comval(t,0) $comval(t,3,x)")[1] == "3 c"
        # A threaded call: the object is in use until its callback has run.
        assert quib.command("/alias done set %done $1- $com($1).result $com($1).inuse")[0] == 1
        assert quib.evaluate("$comcall(t,done,Echo,1,bstr,later)")[1] == "1"
        wait_until(lambda: quib.evaluate("%done")[1] != "")
        assert quib.evaluate("%done")[1] == "t later $false"
        # A fault inside the server is an error of that call alone.
        assert quib.evaluate("$com(t,Boom,1)")[1] == ""
        assert quib.evaluate("$com(t,Echo,1,bstr,after) $com(t).result")[1] == "1 after"
        assert quib.command("/comclose kid")[0] == 1
        assert quib.command("/comclose t")[0] == 1
        assert quib.evaluate("$com(0)")[1] == "0"
    finally:
        quib.command(f"/comreg -u {server}")
    assert "* Unregistered COM server testsrv.dll" in status_lines(quib)
    assert quib.close_without_question() == 0
