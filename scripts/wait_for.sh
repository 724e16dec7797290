# Sourced by the screenshot scripts.
# wait_for LIMIT COMMAND...: waits up to LIMIT seconds for COMMAND to succeed.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "gave up waiting for: $*" >&2
  return 1
}
