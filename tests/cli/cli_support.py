"""What the Python tests that run the program share: the device's side of
a pseudo-terminal (the program opens the slave as its serial port, and the
test plays the device on the master side), and the program run as a child
process."""
import os
import pty
import select
import subprocess
import time
import tty
import unittest

WAIT = 30  # seconds: a bound that only a hang reaches


class DeviceSide:
    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.master)
        self.path = os.ttyname(self.slave)

    def close(self):
        for descriptor in (self.master, self.slave):
            if descriptor is not None:
                os.close(descriptor)
        self.master = self.slave = None

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def send(self, data):
        while data:
            select.select([], [self.master], [], WAIT)
            data = data[os.write(self.master, data):]

    def receive(self, count):
        """Up to `count` bytes, waiting at most WAIT seconds for them."""
        received = b""
        deadline = time.monotonic() + WAIT
        while len(received) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], deadline - time.monotonic())
            if ready:
                received += os.read(self.master, count - len(received))
        return received


class ProgramTestCase(unittest.TestCase):
    def launch(self, command, **options):
        """Starts `command` with stdin on the null device and stdout and stderr
        on pipes (and Popen's `options`); a run that a failed test leaves
        behind is ended."""
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   **options)
        self.addCleanup(self.end, process)
        return process

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    @staticmethod
    def finish(process):
        """The exit status, stdout and stderr (as text) once it has ended."""
        out, err = process.communicate(timeout=WAIT)
        return process.returncode, out, err.decode()
