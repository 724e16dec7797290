#!/usr/bin/env python3
"""Counts the instructions `trelvani-cli run` spends receiving a fixed amount
of traffic over a pseudo-terminal pair, under valgrind's callgrind.

Wall-clock figures swing with the machine's load; instruction counts do not,
so this is the way to compare the receive path of two builds on a busy
machine. The reader runs as in link_receive_bench: raw pty slave, logging on
(--log-dir), monitor lines printed to /dev/null, the script
`#WAIT DATA /NEVER-SEEN`. The device writes the traffic in 64 KiB writes once
the log file exists, waits until the log file holds all of it, stops the
reader with SIGTERM and checks the file.

  bench/link/callgrind_receive.py build/src/cli/trelvani-cli OUT.callgrind \
      [--traffic random|text] [--mib 8] [--timestamps]

Then `callgrind_annotate --inclusive=yes OUT.callgrind`. Run it once with
--mib 0 as well: the difference of the totals is what the traffic costs.
Set GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295 for both
builds compared: callgrind counts a `rep movsb` copy once per byte.
"""

import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import tty

PATTERN = b"NEVER-SEEN"
WRITE_CHUNK = 64 << 10
START_BOUND_S = 120
TRANSFER_BOUND_S = 3600


def random_traffic(size):
    data = bytearray(random.Random(1).randbytes(size))
    return bytes(b ^ 0x20 if b == PATTERN[0] else b for b in data)


def text_traffic(size):
    lines = []
    total = 0
    line = 0
    while total < size:
        text = b"$GPRMC,%d,A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n" % line
        lines.append(text)
        total += len(text)
        line += 1
    return b"".join(lines)[:size]


def wait_for(condition, bound_s, what):
    give_up = time.monotonic() + bound_s
    while not condition():
        if time.monotonic() > give_up:
            raise SystemExit("gave up waiting for " + what)
        time.sleep(0.01)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("out")
    parser.add_argument("--traffic", choices=["random", "text"], default="random")
    parser.add_argument("--mib", type=int, default=8)
    parser.add_argument("--timestamps", action="store_true")
    args = parser.parse_args()

    size = args.mib << 20
    traffic = random_traffic(size) if args.traffic == "random" else text_traffic(size)
    master, slave = os.openpty()
    tty.setraw(slave)
    slave_name = os.ttyname(slave)
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "receive.scr")
        with open(script, "w") as out:
            out.write("#WAIT DATA /" + PATTERN.decode() + "\n")
        log_dir = os.path.join(folder, "log")
        os.mkdir(log_dir)
        log_file = os.path.join(log_dir, "0000.LOG")
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + args.out, args.cli, "run",
                   "--port", slave_name, "--log-dir", log_dir, "--timeout", str(TRANSFER_BOUND_S)]
        if args.timestamps:
            command.append("--timestamps")
        command.append(script)
        with open(os.devnull, "wb") as devnull, open(os.path.join(folder, "stderr"), "wb") as errors:
            reader = subprocess.Popen(command, stdout=devnull, stderr=errors)
            try:
                wait_for(lambda: os.path.exists(log_file), START_BOUND_S, "the log file")
                sent = 0
                while sent < size:
                    sent += os.write(master, traffic[sent:sent + WRITE_CHUNK])
                wait_for(lambda: os.path.getsize(log_file) >= size, TRANSFER_BOUND_S, "every byte")
            finally:
                reader.send_signal(signal.SIGTERM)
                reader.wait()
        with open(log_file, "rb") as logged:
            if logged.read() != traffic:
                raise SystemExit("the log file differs from the traffic")
    os.close(master)
    os.close(slave)
    print("received %d bytes; profile in %s" % (size, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
