#!/usr/bin/env python3
"""The pauses of paced sends, measured where a device sees them: the runner
sends a script's lines with --char-delay and --line-delay to a
pseudo-terminal, and the time each byte arrives on the master side is taken.
Prints, for the gaps after ordinary bytes and after line ends, the number of
gaps, the setting and the median, 5th and 95th percentile and largest gap,
and the whole run without any delay for comparison.

Usage: paced_send_gaps.py CLI [CHAR_MS (5)] [LINE_MS (20)]
"""
import os
import pty
import select
import statistics
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1]
CHAR_MS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
LINE_MS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
LINE = b"setenv bootargs console=ttyS0\r"  # 30 bytes, the last a line end
LINES = 20


def arrivals(options):
    """The arrival time (s) of each byte the script sends, and the bytes."""
    master, slave = pty.openpty()
    with tempfile.NamedTemporaryFile("w", suffix=".scr", delete=False) as script:
        for _ in range(LINES):
            script.write("/" + LINE[:-1].decode() + "\n:0D\n")
    expected = LINE * LINES
    process = subprocess.Popen([CLI, "run", "--port", os.ttyname(slave), *options, script.name],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    received, times = b"", []
    deadline = time.monotonic() + 120
    while len(received) < len(expected) and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 1)
        if ready:
            chunk = os.read(master, 4096)
            now = time.monotonic()
            received += chunk
            times += [now] * len(chunk)
    process.wait(timeout=30)
    os.unlink(script.name)
    os.close(master)
    os.close(slave)
    assert received == expected, "the bytes did not arrive whole and in order"
    return times, received


def describe(name, setting, gaps):
    gaps = sorted(g * 1000 for g in gaps)
    if not gaps:
        return
    pick = lambda share: gaps[min(len(gaps) - 1, int(share * len(gaps)))]
    print(f"{name:<22} {len(gaps):>5} gaps  set {setting:>5.1f} ms  median {statistics.median(gaps):6.2f}  "
          f"p5 {pick(0.05):6.2f}  p95 {pick(0.95):6.2f}  max {gaps[-1]:6.2f} ms")


def main():
    times, received = arrivals(["--char-delay", str(CHAR_MS), "--line-delay", str(LINE_MS)])
    after_char = [times[i + 1] - times[i] for i in range(len(times) - 1) if received[i] not in b"\r\n"]
    after_line = [times[i + 1] - times[i] for i in range(len(times) - 1) if received[i] in b"\r\n"]
    print(f"{len(received)} bytes, --char-delay {CHAR_MS} --line-delay {LINE_MS}")
    describe("after a character", CHAR_MS, after_char)
    describe("after a line end", CHAR_MS + LINE_MS, after_line)
    print(f"whole run {1000 * (times[-1] - times[0]):.0f} ms, "
          f"set {(len(received) - 1) * CHAR_MS + (LINES - 1) * LINE_MS} ms")
    plain, _ = arrivals([])
    print(f"without delays: whole run {1000 * (plain[-1] - plain[0]):.1f} ms")


if __name__ == "__main__":
    main()
