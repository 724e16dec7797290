#!/usr/bin/env python3
"""trelvani-cli.exe on a COM port under Wine, end to end, and on ports on
the network.

Linux plays the device: each test opens a pseudo-terminal, points the link
that Wine maps as COM1 at it, runs the Windows program through Wine and reads
and writes the terminal's master side; or it plays a port server on
127.0.0.1 that the program connects to. The program's files are checked byte
for byte.

Usage: wine_com_port_test.py WINE CLI_EXE COM1_LINK [unittest arguments]
WINEPREFIX names the Wine prefix; the link is mapped as COM1 in it (its
services restart once when the mapping changes).
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import WAIT, DeviceSide, ProgramTestCase  # noqa: E402  (after the path it is found on)

WINE, CLI, COM1_LINK = sys.argv[1:4]


def windows_path(path):
    """The Windows name of a Linux path: Wine's drive Z: is the root folder."""
    return "Z:" + path.replace("/", "\\")


def run_wine(*arguments, **options):
    return subprocess.run([WINE, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False, timeout=120, **options)


def map_com1():
    """Maps COM1 to COM1_LINK. Wine reads the mapping when its services
    start, so they restart when it changes; they start with their output on
    /dev/null, or they would hold the test runner's pipe open."""
    mapped = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com1")
    if os.path.islink(mapped) and os.readlink(mapped) == COM1_LINK:
        return
    run_wine("reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1", "/d", COM1_LINK, "/f")
    subprocess.run(["wineserver", "-k"], check=False)
    subprocess.run(["wineserver", "-w"], check=False)
    run_wine("cmd", "/c", "exit")
    assert os.readlink(mapped) == COM1_LINK, "Wine did not map COM1"


class Device(DeviceSide):
    """A pseudo-terminal that Wine opens as COM1; the test plays the device on
    its master side."""

    def __init__(self):
        super().__init__()
        temporary = COM1_LINK + ".new"
        if os.path.lexists(temporary):
            os.unlink(temporary)
        os.symlink(self.path, temporary)
        os.replace(temporary, COM1_LINK)


class PortServer:
    """A port server on 127.0.0.1 that the test plays: raw bytes for tcp://,
    or Telnet with the COM-PORT-OPTION for rfc2217://, where it agrees to
    every option and sets every line setting as asked."""

    IAC, SE, SB, WILL, DO = 255, 240, 250, 251, 253
    COM_PORT, SERVER_ANSWER = 44, 100
    LINE_SETTINGS = range(1, 6)  # the rate, data size, parity, stop size and control commands

    def __init__(self, scheme):
        self.telnet = scheme == "rfc2217"
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.name = "%s://127.0.0.1:%d" % (scheme, self.listener.getsockname()[1])
        self.client = None
        self.data = b""
        self.undecoded = b""

    def close(self):
        for end in (self.client, self.listener):
            if end is not None:
                end.close()

    def accept(self):
        self.listener.settimeout(WAIT)
        self.client, _ = self.listener.accept()
        self.client.settimeout(WAIT)

    def send(self, data):
        self.client.sendall(data.replace(b"\xff", b"\xff\xff") if self.telnet else data)

    def receive(self, count):
        """Up to `count` data bytes, the Telnet commands among them answered."""
        while len(self.data) < count:
            chunk = self.client.recv(4096)
            if not chunk:
                break
            self.data += self.decode(chunk) if self.telnet else chunk
        received, self.data = self.data[:count], self.data[count:]
        return received

    def decode(self, chunk):
        """The data bytes of `chunk`; a command cut at its end waits for the rest."""
        wire, data, at = self.undecoded + chunk, b"", 0
        while at < len(wire):
            if wire[at] != self.IAC:
                data += wire[at:at + 1]
                at += 1
                continue
            used = self.command(wire, at)
            if used == 0:
                break
            if wire[at + 1:at + 2] == bytes([self.IAC]):
                data += bytes([self.IAC])
            at += used
        self.undecoded = wire[at:]
        return data

    def command(self, wire, at):
        """Answers the command at `at` and says how many bytes it took; 0 when
        it is not all there yet."""
        if at + 1 >= len(wire):
            return 0
        verb = wire[at + 1]
        if verb == self.IAC:
            return 2
        if at + 2 >= len(wire):
            return 0
        if verb in (self.WILL, self.DO):
            agreed = self.DO if verb == self.WILL else self.WILL
            self.client.sendall(bytes([self.IAC, agreed, wire[at + 2]]))
            return 3
        if verb != self.SB:
            return 3  # a refusal: nothing to answer
        end = wire.find(bytes([self.IAC, self.SE]), at)
        while end >= 0 and wire[at:end].count(bytes([self.IAC])) % 2 == 0:
            end = wire.find(bytes([self.IAC, self.SE]), end + 1)  # that IAC was a doubled one
        if end < 0:
            return 0
        option, code, value = wire[at + 2], wire[at + 3], wire[at + 4:end]
        if option == self.COM_PORT and code in self.LINE_SETTINGS:
            self.client.sendall(bytes([self.IAC, self.SB, self.COM_PORT, code + self.SERVER_ANSWER]) + value +
                                bytes([self.IAC, self.SE]))
        return end + 2 - at


class WineComPortTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        map_com1()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="trelvani-wine-")
        self.device = Device()

    def tearDown(self):
        self.device.close()
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_script(self, name, text):
        with open(self.path(name), "wb") as script:
            script.write(text.encode())
        return windows_path(self.path(name))

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def start(self, *arguments):
        return self.launch([WINE, CLI, *arguments])

    def test_a_responder_script_answers_logs_and_saves_its_files(self):
        # The device speaks once the program shows it has the port: the open
        # drops whatever came before.
        script = self.write_script("r.scr", "#RTS ON\n/>\n#LOOP 3\n#WAIT DATA /PING\n/PONG\n#END\n#LOG done@r@n\n")
        process = self.start("run", "--port", "COM1", "--settings", "115200,8,N,1", "--timeout", "20",
                             "--log-dir", windows_path(self.folder), "--mon", windows_path(self.path("r.mon")),
                             script)
        self.assertEqual(self.device.receive(1), b">")
        answers = b""
        for _ in range(3):
            self.device.send(b"PING")
            answers += self.device.receive(4)
        self.assertEqual(answers, b"PONG" * 3)
        status, out, err = self.finish(process)
        self.assertEqual(status, 0, err)
        monitor = "S: 3E                                              >               \n" + \
                  ("R: 50 49 4E 47                                     PING            \n"
                   "S: 50 4F 4E 47                                     PONG            \n") * 3 + \
                  "R: 64 6F 6E 65 0D 0A                               done..          \n"
        self.assertEqual(out.decode(), monitor)
        # Without modem lines (a pseudo-terminal) RTS is accepted and ignored.
        self.assertEqual(err, "[Engine] RTS ON\n")
        self.assertEqual(self.read("0000.LOG"), b"PINGPINGPINGdone\r\n")
        self.assertEqual(self.read("r.mon"), monitor.replace("\n", "\r\n").encode())

    def test_every_byte_value_passes_both_ways_unchanged(self):
        every = bytes(range(256))
        lines = [":" + " ".join("%02X" % value for value in every[start:start + 32]) for start in range(0, 256, 32)]
        script = self.write_script("b.scr", "#f:LFEXT BIN\n" + "\n".join(lines) + "\n#WAIT BYTE 256\n")
        process = self.start("run", "--port", "COM1", "--timeout", "20", "--log-dir", windows_path(self.folder),
                             script)
        self.assertEqual(self.device.receive(256), every)
        self.device.send(every)
        status, out, err = self.finish(process)
        self.assertEqual(status, 0, err)
        self.assertEqual(self.read("0000.BIN"), every)
        received = [line[3:50].split() for line in out.decode().splitlines() if line.startswith("R: ")]
        self.assertEqual(bytes(int(value, 16) for line in received for value in line), every)

    def test_file_names_beyond_the_code_page_reach_the_system_whole(self):
        os.mkdir(self.path("ログ"))
        script = self.write_script("スクリプト.scr", "#LOG 記録@r@n\n")
        process = self.start("run", "--port", "COM1", "--timeout", "20", "--log-dir",
                             windows_path(self.path("ログ")), "--mon", windows_path(self.path("モニタ.mon")), script)
        status, out, err = self.finish(process)
        self.assertEqual(status, 0, err)
        self.assertEqual(self.read("ログ/0000.LOG"), "記録\r\n".encode())
        self.assertTrue(os.path.exists(self.path("モニタ.mon")))

    def test_exit_statuses_say_how_a_run_ended(self):
        forever = self.write_script("f.scr", "#LOOP\n#WAIT TIME 1\n#END\n")
        closed = PortServer("tcp")  # listened on, and no more
        closed.close()
        cases = [
            (["--port", "COM250", forever], 2, "オープンできない[COM250]"),
            (["--port", closed.name, forever], 2, "オープンできない[%s]" % closed.name),
            ([forever], 2, "--port"),
            (["--port", "COM1", "--timeout", "0.5", forever], 124, ""),
        ]
        for arguments, expected, message in cases:
            with self.subTest(arguments=arguments):
                status, _, err = self.finish(self.start("run", *arguments))
                self.assertEqual(status, expected, err)
                self.assertIn(message, err)

    def test_a_script_runs_on_ports_on_the_network(self):
        script = self.write_script("n.scr", "/>\n#WAIT DATA /PING\n/PONG\n")
        for scheme in ("tcp", "rfc2217"):
            with self.subTest(scheme=scheme):
                server = PortServer(scheme)
                self.addCleanup(server.close)
                process = self.start("run", "--port", server.name, "--timeout", "20", "--log-dir",
                                     windows_path(self.folder), script)
                server.accept()
                self.assertEqual(server.receive(1), b">")
                server.send(b"PING")
                self.assertEqual(server.receive(4), b"PONG")
                status, _, err = self.finish(process)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")
                self.assertEqual(self.read("0000.LOG"), b"PING")

    def test_ctrl_c_ends_the_run_and_keeps_what_it_recorded(self):
        forever = self.write_script("f.scr", "/A\n#LOOP\n#WAIT TIME 1\n#END\n")
        process = self.start("run", "--port", "COM1", "--mon", windows_path(self.path("f.mon")), forever)
        self.assertEqual(self.device.receive(1), b"A")
        time.sleep(0.5)  # the sent line reaches the monitor
        process.send_signal(signal.SIGINT)  # Wine hands it to the console handler as Ctrl+C
        status, out, err = self.finish(process)
        self.assertEqual(status, 130, err)
        self.assertTrue(out.startswith(b"S: 41"))
        self.assertTrue(self.read("f.mon").startswith(b"S: 41"))

    def test_a_port_that_vanishes_is_reported_once_and_ends_the_run(self):
        forever = self.write_script("f.scr", "/A\n#LOOP\n#WAIT TIME 1\n#END\n")
        process = self.start("run", "--port", "COM1", "--timeout", "30", forever)
        self.assertEqual(self.device.receive(1), b"A")
        self.device.hang_up()
        status, _, err = self.finish(process)
        self.assertEqual(status, 4, err)
        self.assertEqual(err.count("ポートが切断された[COM1]"), 1, err)

    def test_ports_lists_com1_and_the_loopback_plug(self):
        status, out, err = self.finish(self.start("ports"))
        self.assertEqual(status, 0, err)
        names = [line.split("\t")[0] for line in out.decode().splitlines()]
        self.assertIn("COM1", names)
        self.assertEqual(names[-1], "loopback")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
