#!/bin/busybox sh
# The first process of the test's machine. It plays the show on tty1, the
# VGA text console, once for each line of /plays (that play's environment),
# and reports on its own console, the serial line:
#   @play                 a play begins
#   @pause                the program waits for a key; its screen follows
#   @exit STATUS          the program has ended; its screen follows
#   @vcsa HEX, @vcsu HEX  a screen: /dev/vcsa1 (rows, columns, the cursor,
#                         then each cell's glyph and attribute) and
#                         /dev/vcsu1 (each cell's character as Unicode)
#   @done                 every play has been played
/bin/busybox mkdir -p /proc /dev /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t devtmpfs dev /dev
# From its first read on, the console keeps each cell's character as it was
# written, which is what /dev/vcsu1 then gives.
cat /dev/vcsu1 >/dev/null

screen() {
  echo "@vcsa $(hexdump -v -e '1/1 "%02x"' /dev/vcsa1)"
  echo "@vcsu $(hexdump -v -e '1/1 "%02x"' /dev/vcsu1)"
}

# Whether the process still runs: it is there and has not ended.
running() {
  read -r _ _ state _ 2>/dev/null </proc/"$1"/stat && [ "$state" != Z ]
}

# Whether the program waits for a key: in ppoll (271) with no time limit.
# Its pauses between lines wait with one.
waits_for_key() {
  read -r call _ _ limit _ 2>/dev/null </proc/"$1"/syscall && [ "$call $limit" = "271 0x0" ]
}

# Reports each key pause of the program started next, with its screen,
# until the program has ended.
report_pauses() {
  until pid=$(pidof release_screen); do sleep 0.02; done
  while running "$pid"; do
    if waits_for_key "$pid"; then
      echo "@pause"
      screen
      # Until the key typed in answer is taken.
      while running "$pid" && waits_for_key "$pid"; do sleep 0.02; done
    fi
    sleep 0.02
  done
}

# Plays the show with this environment (NAME=value words), tty1 its
# controlling terminal, in the foreground as a shell runs a command: a job
# this shell puts in the background ignores the break key's signal.
play() {
  echo "@play"
  report_pauses &
  env -i "$@" setsid -c /release_screen <>/dev/tty1 >&0 2>&0
  status=$?
  wait
  echo "@exit $status"
  screen
}

while read -r variables; do
  # shellcheck disable=SC2086 # one word a variable
  play $variables
done </plays
echo "@done"
# The machine ends here when it is run by hand; the test ends it first.
poweroff -f
