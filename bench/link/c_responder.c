/* The baseline for the scripted responder: the least a program can do to
 * answer every "PING" it reads from a port with "PONG\r\n". One blocking read,
 * one write. The port is used as it was set up (raw).
 *
 *   c_responder PORT
 *
 * Ends when the port hangs up or fails. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static const char kPing[] = "PING";
static const char kPong[] = "PONG\r\n";

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_responder PORT\n");
    return 2;
  }
  const int port = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port < 0) {
    perror(argv[1]);
    return 1;
  }
  size_t matched = 0; /* bytes of "PING" seen so far */
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t count = read(port, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return 0;
    for (ssize_t i = 0; i < count; ++i) {
      /* "PING" repeats no part of itself: a mismatch starts again, at a "P" with one byte matched. */
      matched = buffer[i] == (unsigned char)kPing[matched] ? matched + 1 : (buffer[i] == 'P' ? 1u : 0u);
      if (matched < sizeof kPing - 1) continue;
      matched = 0;
      if (write(port, kPong, sizeof kPong - 1) != (ssize_t)(sizeof kPong - 1)) return 1;
    }
  }
}
