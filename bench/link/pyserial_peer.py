#!/usr/bin/python3
"""The baseline for the network port's benchmarks: pyserial's own client for
a port URL (serial.serial_for_url, here rfc2217://HOST:PORT), doing what
trelvani-cli does in the same benchmark.

  pyserial_peer.py receive URL COUNT FILE   copy COUNT received bytes into FILE
  pyserial_peer.py respond URL READY        answer every "PING" with "PONG\\r\\n"

Each creates its output file (FILE, or READY) once the port is open, which is
how the benchmark knows it is ready. "ign_set_control" is added to an
rfc2217:// URL: without it pyserial gives up on a server that does not
confirm modem control (ser2net on a pseudo-terminal), which Trelvani goes on
without.
"""
import sys

import serial

PING = b"PING"
PONG = b"PONG\r\n"


def open_port(url):
    if url.startswith("rfc2217://"):
        url += "&ign_set_control" if "?" in url else "?ign_set_control"
    return serial.serial_for_url(url, baudrate=9600, timeout=1)


def receive(url, count, path):
    port = open_port(url)
    with open(path, "wb", buffering=0) as out:
        left = count
        while left > 0:
            chunk = port.read(min(left, 65536) if port.in_waiting == 0 else min(left, port.in_waiting))
            if chunk:
                out.write(chunk)
                left -= len(chunk)


def respond(url, ready):
    port = open_port(url)
    open(ready, "w").close()
    seen = b""
    while True:
        chunk = port.read(max(1, port.in_waiting))
        if not chunk:
            continue
        seen += chunk
        while PING in seen:
            seen = seen[seen.index(PING) + len(PING):]
            port.write(PONG)
        seen = seen[-(len(PING) - 1):]


def main(argv):
    if len(argv) == 5 and argv[1] == "receive":
        receive(argv[2], int(argv[3]), argv[4])
    elif len(argv) == 4 and argv[1] == "respond":
        respond(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
