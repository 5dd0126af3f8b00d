"""Voice commands in a running Quib under plain Wine, where the speech service is missing:
/vcmd on fails with its message, the identifiers answer 0, and the phrases are still kept,
listed and forgotten."""


from conftest import new_status_lines, status_lines


def test_voice_commands_without_the_service(quib):
    quib.start()
    before = len(status_lines(quib))
    assert quib.command("/vcmd on")[0] == 0
    assert new_status_lines(quib, before) == ["* /vcmd: unable to start voice commands"]
    assert quib.evaluate("$vcmdstat")[1] == "0"
    assert quib.evaluate("$vcmdver")[1] == "0"

    steps = [
        ("/vcmd", ["* Voice commands are off"]),
        # No menu to update: said even by a silent command, and the phrases stay.
        ("/.vcadd hello, good bye,, hello", ["* Unable to update the voice commands"]),
        ("/vcrem HELLO", ["* Unable to update the voice commands"]),
        ("/.vcmd -l", ["* Voice commands:", "good bye"]),
    ]
    for line, said in steps:
        before = len(status_lines(quib))
        assert quib.command(line)[0] == 1, line
        assert new_status_lines(quib, before) == said, line
    assert quib.evaluate("$vcmd(0)")[1] == "1"
    assert quib.evaluate("$vcmd(1)")[1] == "good bye"

    assert quib.command("/vcmd off")[0] == 1
    assert quib.evaluate("$vcmd(0)")[1] == "0"
    before = len(status_lines(quib))
    assert quib.command("/.vcmd -l")[0] == 1
    assert new_status_lines(quib, before) == ["* No voice commands"]
    assert quib.close_without_question() == 0
