"""irssi as a real IRC and DCC peer: run headless in a tmux server of its own, typed to with
send-keys, and watched through a small Perl script of its own that writes every DCC event and
the logon to a file, one line each, which the test waits on."""

import os
import shutil
import subprocess
import time
from pathlib import Path

# Lines the peer's script writes: "logon", "request TYPE NICK ADDR PORT ID",
# "connected TYPE NICK ADDR PORT", "closed TYPE NICK", "chat NICK TEXT", "action NICK TEXT", "error WHAT".
WATCH_SCRIPT = r"""
use strict;
use Irssi;

my $out = $ENV{QUIB_PEER_EVENTS};

sub note {
    open(my $f, '>>', $out) or return;
    print $f join(' ', @_), "\n";
    close($f);
}

Irssi::signal_add_last('event 001', sub { note('logon'); });
Irssi::signal_add_last('dcc request', sub {
    my ($dcc) = @_;
    note('request', $dcc->{type}, $dcc->{nick}, $dcc->{addr}, $dcc->{port}, $dcc->{id});
});
Irssi::signal_add_last('dcc connected', sub {
    my ($dcc) = @_;
    note('connected', $dcc->{type}, $dcc->{nick}, $dcc->{addr}, $dcc->{port});
});
Irssi::signal_add_last('dcc destroyed', sub {
    my ($dcc) = @_;
    note('closed', $dcc->{type}, $dcc->{nick});
});
Irssi::signal_add_last('dcc chat message', sub {
    my ($dcc, $msg) = @_;
    note('chat', $dcc->{nick}, $msg);
});
Irssi::signal_add_last('dcc ctcp action', sub {
    my ($text, $dcc) = @_;
    note('action', $dcc->{nick}, $text);
});
Irssi::signal_add_last('dcc error connect', sub { note('error', 'connect'); });
"""

CONFIG = """servers = ( );
settings = {{
  core = {{
    real_name = "Dave Peer";
    user_name = "dave";
    nick = "dave";
    settings_autosave = "no";
  }};
  "irc/dcc" = {{
    dcc_own_ip = "127.0.0.1";
    dcc_timeout = "5min";
  }};
  "fe-common/core" = {{ autolog = "no"; }};
}};
"""


class IrssiPeer:
    """irssi logged on to the server as nick (dave), DCC address 127.0.0.1."""

    def __init__(self, folder, port, nick="dave"):
        self.folder = Path(folder)
        self.nick = nick
        self.home = self.folder / "home"
        (self.home / "scripts" / "autorun").mkdir(parents=True, exist_ok=True)
        (self.home / "scripts" / "autorun" / "watch.pl").write_text(WATCH_SCRIPT)
        (self.home / "config").write_text(CONFIG.format())
        self.events_path = self.folder / "events.log"
        self.events_path.write_text("")
        # A tmux server of our own (its own socket), so ending it touches nothing else.
        self.socket = self.folder / "tmux.sock"
        env = dict(os.environ, QUIB_PEER_EVENTS=str(self.events_path), TERM="xterm", HOME=str(self.home))
        env.pop("TMUX", None)
        self.env = env
        self.tmux("new-session", "-d", "-s", "peer", "-x", "200", "-y", "50",
                  f"irssi --home={self.home} -c 127.0.0.1 -p {port} -n {nick}")
        try:
            self.wait("logon", timeout=60)
        except AssertionError:
            # No fixture will end a peer that never came up.
            self.stop()
            raise

    def tmux(self, *args):
        subprocess.run(["tmux", "-S", str(self.socket), *args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def type(self, line):
        """Types a line into irssi's input line and presses Enter."""
        self.tmux("send-keys", "-t", "peer", "-l", line)
        self.tmux("send-keys", "-t", "peer", "Enter")

    def events(self):
        return self.events_path.read_text(errors="replace").splitlines()

    def wait(self, prefix, timeout=60, after=0):
        """The first event line from index after on that starts with prefix."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.events()[after:]:
                if line.startswith(prefix):
                    return line
            time.sleep(0.05)
        raise AssertionError(f"irssi showed no {prefix!r}; it saw {self.events()!r}; screen:\n{self.screen()}")

    def screen(self):
        r = subprocess.run(["tmux", "-S", str(self.socket), "capture-pane", "-p", "-t", "peer"], env=self.env,
                           capture_output=True, text=True, timeout=30)
        return r.stdout

    def stop(self):
        if self.socket.exists():
            subprocess.run(["tmux", "-S", str(self.socket), "kill-server"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def have_irssi():
    return shutil.which("irssi") and shutil.which("tmux")
