#!/usr/bin/env python3
"""trelvani-cli as lab and CI tooling drives it, end to end: the JUnit
report read by a JUnit reader (junitparser) after each way a run ends, the
report never seen half-written, and the console driven like an interactive
one by pexpect. A pseudo-terminal plays the device where one is needed.

Usage: cli_lab_test.py CLI [unittest arguments]
Skips itself (exit status 77) when junitparser or pexpect is missing.
"""
import os
import resource
import select
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest

try:
    import junitparser
    import pexpect
except ImportError as missing:
    print(f"skipped: {missing} (make deps installs python3-junitparser and python3-pexpect)")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import WAIT, DeviceSide as Device, ProgramTestCase  # noqa: E402  (after the path it is found on)

CLI = os.path.abspath(sys.argv.pop(1))
FOREVER = "/A\n#LOOP\n#WAIT TIME 1\n#END\n"  # the loopback plug echoes the A: a line shows the run is under way


class LabTest(ProgramTestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="trelvani-lab-")
        self.device = Device()
        self.addCleanup(shutil.rmtree, self.folder)
        self.addCleanup(lambda: self.device.close())  # the device of the last case

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data.encode() if isinstance(data, str) else data)
        return self.path(name)

    def start(self, *arguments, **options):
        return self.launch([os.fsencode(CLI), b"run", *map(os.fsencode, arguments)], **options)

    @staticmethod
    def first_line(process):
        return process.stdout.readline().decode()

    @staticmethod
    def system_out(suite):
        """The suite's system-out, which this reader does not name."""
        element = suite._elem.find("system-out")
        return element.text or ""

    def report(self, name="r.xml"):
        """The report's one suite, its cases by name and its properties."""
        suites = list(junitparser.JUnitXml.fromfile(self.path(name)))
        self.assertEqual(len(suites), 1)
        suite = suites[0]
        return suite, {case.name: case for case in suite}, {p.name: p.value for p in suite.properties()}

    def assertFailure(self, case, status, meaning):
        self.assertEqual(len(case.result), 1, case.name)
        self.assertIsInstance(case.result[0], junitparser.Failure)
        self.assertEqual(case.result[0].message, f"exit status {status}: {meaning}")

    def test_every_way_a_run_ends_gives_a_report_a_junit_reader_takes(self):
        two = "#PROCESS\n"  # a second process, which ends at once
        cases = [
            # name, port (None: the device), script, options, how it ends, status, meaning, processes still running
            ("passing", "loopback", "/A\n" + two, [], None, 0, "the script ended", []),
            ("exit 7", "loopback", "/A\n#EXIT 7\n" + two, [], None, 7, "the script ended with #EXIT 7", []),
            ("time-out", "loopback", FOREVER + two, ["--timeout", "0.5"], None, 124, "the time-out passed", [1]),
            ("SIGTERM", "loopback", FOREVER + two, [], "signal", 143, "stopped by signal 15", [1]),
            ("lost port", None, "/ready\n#WAIT DATA /never\n" + two, [], "hang up", 4,
             "the port was lost", [1]),
        ]
        for name, port, script, options, ending, status, meaning, running in cases:
            with self.subTest(name):
                port = port or self.device.path
                process = self.start("--port", port, "--junit", self.path("r.xml"), *options,
                                     self.write("lab.scr", script))
                shown = ""  # what the test read of stdout
                if ending == "signal":
                    shown = self.first_line(process)
                    self.assertIn("S: 41", shown)
                    process.send_signal(signal.SIGTERM)
                elif ending == "hang up":
                    self.assertEqual(self.device.receive(5), b"ready")
                    self.device.hang_up()
                got, out, err = self.finish(process)
                self.assertEqual(got, status, err)
                suite, cases_by_name, properties = self.report()
                self.assertEqual(suite.name, "lab")
                self.assertEqual(suite.tests, 3)
                self.assertEqual(suite.failures, 0 if status == 0 else 1 + len(running))
                self.assertEqual(sorted(cases_by_name), ["exit status", "process 1", "process 2"])
                self.assertEqual(properties["port"], port)
                self.assertEqual(properties["settings"], "9600,8,N,1,none")
                self.assertGreaterEqual(suite.time, 0)
                for process_number in (1, 2):
                    case = cases_by_name[f"process {process_number}"]
                    if process_number in running:
                        self.assertFailure(case, status, meaning)
                    else:
                        self.assertEqual(case.result, [], case.name)
                if status == 0:
                    self.assertEqual(cases_by_name["exit status"].result, [])
                else:
                    self.assertFailure(cases_by_name["exit status"], status, meaning)
                self.assertEqual(self.system_out(suite), shown + out.decode(), "the monitor lines")
                if ending == "hang up":
                    self.assertIn("ポートが切断された", cases_by_name["exit status"].result[0].text)
                self.device.close()
                self.device = Device()

    def test_the_monitor_lines_of_the_report_are_the_last_200(self):
        lines = "#LOOP 300\n/sixteen bytes...\n#END\n"  # a monitor line each
        process = self.start("--port", "loopback", "--junit", self.path("r.xml"), self.write("many.scr", lines))
        got, out, err = self.finish(process)
        self.assertEqual(got, 0, err)
        suite, _, _ = self.report()
        kept = self.system_out(suite).splitlines()
        self.assertEqual(len(kept), 200)
        self.assertEqual(kept, out.decode().splitlines()[-200:])

    def test_a_report_is_never_seen_half_written(self):
        old = self.write("r.xml", "<testsuites/>\n")
        process = self.start("--port", "loopback", "--junit", old, self.write("f.scr", FOREVER))
        self.assertIn("S: 41", self.first_line(process))
        with open(old) as file:
            self.assertEqual(file.read(), "<testsuites/>\n", "the old report stays until the new one is whole")
        process.send_signal(signal.SIGTERM)
        self.assertEqual(self.finish(process)[0], 143)
        self.report()
        self.assertEqual(sorted(os.listdir(self.folder)), ["f.scr", "r.xml"], "no temporary file is left")

        # A disk that is full when the report is written: the file-size limit
        # makes the write fail as a full file system does.
        self.write("r.xml", "<testsuites/>\n")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (256, 256))

        got, _, err = self.finish(self.start("--port", "loopback", "--junit", old, self.write("s.scr", "/A\n"),
                                             preexec_fn=small_files))
        self.assertEqual(got, 3, "a report not written is a recording failure")
        self.assertIn(f"trelvani-cli: cannot write {old}: File too large", err)
        with open(old) as file:
            self.assertEqual(file.read(), "<testsuites/>\n", "the old report is left as it was")
        self.assertEqual(sorted(os.listdir(self.folder)), ["f.scr", "r.xml", "s.scr"], "no temporary file is left")

    def test_a_run_that_is_killed_leaves_no_temporary_file(self):
        report = self.path("r.xml")
        process = self.start("--port", "loopback", "--junit", report, self.write("f.scr", FOREVER))
        self.assertIn("S: 41", self.first_line(process))
        process.kill()
        self.assertEqual(self.finish(process)[0], -signal.SIGKILL)
        self.assertEqual(sorted(os.listdir(self.folder)), ["f.scr"], "nothing of the report is left")

    def test_a_stop_signal_while_the_port_is_waited_for_gives_a_report(self):
        """On a terminal the wait says so once; a signal ends it with the
        report of a run whose script never started."""
        missing = self.path("ttyUSB-not-yet")
        child = pexpect.spawn(CLI, ["run", "--port", missing, "--wait-port", "30", "--junit", self.path("r.xml"),
                                    self.write("s.scr", "/A\n")], timeout=WAIT)
        self.addCleanup(child.close, force=True)
        child.expect_exact(f"trelvani-cli: waiting up to 30 s for {missing}\r\n")
        child.kill(signal.SIGTERM)
        child.expect_exact("trelvani-cli: stopped while waiting for the port; the script never started\r\n")
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 143)
        self.assertNotIn(b"waiting up to", child.before, "told once")
        suite, cases_by_name, properties = self.report()
        self.assertEqual(properties["port"], missing)
        self.assertFailure(cases_by_name["exit status"], 143, "stopped by signal 15")
        self.assertIn("the script never started", cases_by_name["exit status"].result[0].text)
        self.assertEqual(sorted(os.listdir(self.folder)), ["r.xml", "s.scr"], "no temporary file is left")

    def test_a_prompt_without_a_line_end_shows_as_it_fills_on_a_terminal(self):
        script = self.write("login.scr", "#WAIT DATA /x\n")
        logs = self.path("logs")
        for options in ([], ["--timestamps"]):
            with self.subTest(options):
                shutil.rmtree(logs, ignore_errors=True)
                child = pexpect.spawn(CLI, ["run", "--port", self.device.path, "--timeout", "20", "--log-dir", logs,
                                            *options, script], timeout=WAIT)
                self.addCleanup(child.close, force=True)
                # The port is open once the log is.
                deadline = time.monotonic() + WAIT
                while not os.path.exists(os.path.join(logs, "0000.LOG")) and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.device.send(b"login: ")
                child.expect(r"(\d\d:\d\d:\d\d\.\d\d\d )?R: 6C 6F 67 69 6E 3A 20 {28}login: {10}")
                self.assertNotIn(b"\n", child.after, "the line is not finished yet")
                self.device.send(b"x")
                # The same line again, from its start, one byte longer.
                child.expect(r"\r(\d\d:\d\d:\d\d\.\d\d\d )?R: 6C 6F 67 69 6E 3A 20 78 {25}login: x {8}")
                child.expect(pexpect.EOF)
                child.close()
                self.assertEqual(child.exitstatus, 0)

    def test_a_line_typed_beside_the_raw_bytes_ends_where_a_terminal_line_ends(self):
        """The terminal shows the bytes as they are, its own echo too: each
        line typed is followed by a CR, so the next starts at the left."""
        child = pexpect.spawn(CLI, ["run", "--port", self.device.path, "--console", "--raw", "--line-end", "cr",
                                    self.write("idle.scr", "#LOOP\n#WAIT TIME 1\n#END\n")], timeout=WAIT)
        self.addCleanup(child.close, force=True)
        # Once the device has a line, the terminal shows bytes as they are.
        child.sendline("")
        self.assertEqual(self.device.receive(1), b"\r")
        for typed in ("help", "version"):
            child.sendline(typed)
            self.assertEqual(self.device.receive(len(typed) + 1), typed.encode() + b"\r")
            child.expect_exact(typed.encode() + b"\n\r")
        child.kill(signal.SIGINT)
        child.expect(pexpect.EOF)

    def test_a_report_that_cannot_be_written_ends_the_run_before_the_script(self):
        os.mkdir(self.path("folder.xml"))
        script = self.write("s.scr", "/A\n")
        for report, reason in [(self.path("missing/r.xml"), "No such file or directory"),
                               (self.path("folder.xml"), "not a regular file")]:
            with self.subTest(report):
                got, out, err = self.finish(self.start("--port", "loopback", "--junit", report, script))
                self.assertEqual(got, 3)
                self.assertEqual(out, b"", "nothing ran")
                self.assertIn(f"trelvani-cli: cannot write {report}: {reason}", err)

    def test_control_bytes_and_bad_utf8_reach_the_report_as_characters_xml_holds(self):
        script = os.fsencode(self.folder) + b"/c\x02t\xff.scr"
        with open(script, "wb") as file:
            file.write(b"/A\n")
        port = "no\x01such\x1b<&>\"'port"
        got, _, err = self.finish(self.start("--port", port, "--junit", self.path("r.xml"), script))
        self.assertEqual(got, 2, err)
        suite, cases_by_name, properties = self.report()
        shown_port = "no\u2401such\u241b<&>\"'port"
        self.assertEqual(properties["port"], shown_port)
        self.assertIn(f"オープンできない[{shown_port}]", cases_by_name["exit status"].result[0].text)
        self.assertEqual(suite.name, "c\u2402t\ufffd")


class ConsoleTest(unittest.TestCase):
    """pexpect drives the runner as it drives any interactive console: the
    runner's stdin and stdout are its terminal, the device a pseudo-terminal
    with a prompt."""

    PROMPT = b"=> "

    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.stop = threading.Event()
        self.responder = threading.Thread(target=self.play_device)
        self.responder.start()
        self.addCleanup(self.responder.join)
        self.addCleanup(self.stop.set)

    def play_device(self):
        """A boot monitor: a prompt, and an answer to each command ended by CR."""
        self.device.send(b"\r\n" + self.PROMPT)
        line = b""
        while not self.stop.is_set():
            ready, _, _ = select.select([self.device.master], [], [], 0.1)
            if not ready:
                continue
            line += os.read(self.device.master, 1)
            if line.endswith(b"\r"):
                answer = b"version 2.1" if line == b"version\r" else b"unknown command"
                self.device.send(b"\r\n" + answer + b"\r\n" + self.PROMPT)
                line = b""

    def test_pexpect_waits_for_the_prompt_sends_a_command_and_reads_the_answer(self):
        folder = tempfile.mkdtemp(prefix="trelvani-lab-")
        self.addCleanup(shutil.rmtree, folder)
        script = os.path.join(folder, "idle.scr")
        with open(script, "w") as file:
            file.write("#LOOP\n#WAIT TIME 1\n#END\n")
        # The prompt may come before the port is open: a CR asks for it again.
        child = pexpect.spawn(CLI, ["run", "--port", self.device.path, "--console", "--raw", "--line-end", "cr",
                                    script], timeout=WAIT)
        self.addCleanup(child.close, force=True)
        child.sendline("")
        child.expect_exact(self.PROMPT)
        child.sendline("version")
        child.expect_exact(b"version 2.1\r\n" + self.PROMPT)
        child.sendline("reboot")
        child.expect_exact(b"unknown command\r\n" + self.PROMPT)
        child.kill(signal.SIGINT)
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 130)


if __name__ == "__main__":
    unittest.main()
