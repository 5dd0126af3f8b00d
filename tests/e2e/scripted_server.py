"""A scripted IRC server for what a real one cannot produce: it listens on a free 127.0.0.1
port (in plain text or as a TLS server), takes any number of connections, plays steps on
each (expect a client line, send bytes as given, close, stay silent) and records every byte
each connection sent."""

import contextlib
import socket
import ssl
import threading
import time


class ScriptedConnection:
    def __init__(self, sock):
        self.sock = sock
        self.received = b""
        self.lock = threading.Lock()
        self.closed = False
        # Set by the server's stop before the socket closes: what a step still does with the
        # connection after the test has ended is of no interest.
        self.stopped = False
        # A TLS session must not read and write from two threads at once: both take turns,
        # the reader in short waits. A plain socket needs no turns.
        self.tls = isinstance(sock, ssl.SSLSocket)
        self.io = threading.Lock() if self.tls else contextlib.nullcontext()
        if self.tls:
            sock.settimeout(0.05)

    def _pump(self):
        while True:
            try:
                with self.io:
                    data = self.sock.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except OSError:
                break
            if not data:
                break
            with self.lock:
                self.received += data
        self.closed = True

    def wait_for(self, text, timeout=60):
        """Waits until the bytes received contain text (bytes); returns everything so far."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if text in self.received:
                    return self.received
            if self.closed:
                break
            time.sleep(0.05)
        with self.lock:
            raise AssertionError(f"no {text!r} in {self.received!r}")

    def lines(self):
        with self.lock:
            return self.received.split(b"\n")

    def send(self, data, bytewise=False):
        for part in ([data[i:i + 1] for i in range(len(data))] if bytewise else [data]):
            with self.io:
                if self.tls:
                    self.sock.settimeout(30)
                self.sock.sendall(part)
                if self.tls:
                    self.sock.settimeout(0.05)

    def close(self):
        with self.io:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()


class ScriptedServer:
    def __init__(self, steps=None, tls=None):
        """steps(connection) runs on its own thread for each accepted connection; with
        tls=(certificate file, key file) every connection is a TLS server session."""
        self.steps = steps
        self.context = None
        if tls:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(str(tls[0]), str(tls[1]))
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self.accepted = threading.Condition()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            if self.context:
                try:
                    sock.settimeout(30)
                    sock = self.context.wrap_socket(sock, server_side=True)
                except (OSError, ssl.SSLError):
                    sock.close()
                    continue
            conn = ScriptedConnection(sock)
            threading.Thread(target=conn._pump, daemon=True).start()
            with self.accepted:
                self.connections.append(conn)
                self.accepted.notify_all()
            if self.steps:
                threading.Thread(target=self._play, args=(conn,), daemon=True).start()

    def _play(self, conn):
        try:
            self.steps(conn)
        except (OSError, AssertionError):
            # A step cut short by the end of its test (a retried link the test no longer
            # waits for) is not a failure; one that fails while the test still runs is.
            if not conn.stopped:
                raise

    def wait_connection(self, index=0, timeout=60):
        deadline = time.time() + timeout
        with self.accepted:
            while len(self.connections) <= index:
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError(f"no connection {index}")
                self.accepted.wait(left)
            return self.connections[index]

    def stop(self):
        self.listener.close()
        for c in self.connections:
            c.stopped = True
            c.close()
