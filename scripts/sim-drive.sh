# Sourced by the scripted runs (board-run, phone-run): drives the simulated phone at $root
# through the simulator's command line $sim, watching the program's log $log.

# waitlog TEXT [COUNT]: waits until the log holds TEXT on COUNT lines (default 1).
waitlog() {
  tries=0
  while :; do
    count=$(grep -cF -- "$1" "$log" 2>/dev/null || true)
    [ "${count:-0}" -ge "${2:-1}" ] && return 0
    tries=$((tries + 1))
    if [ "$tries" -gt 1500 ]; then
      echo "board-run: the program never logged: $1" >&2
      tail -n 15 "$log" >&2 || true
      "$sim" stop "$root" || true
      exit 1
    fi
    sleep 0.02
  done
}

# waitafter MARK: once MARK is logged, waits for the verdict wait of the test that logged it:
# one opened after MARK, or one still open when MARK came (a test's own thread may log MARK
# after the menu thread has begun to wait).
waitafter() {
  waitlog "$1"
  tries=0
  until awk -v m="$1" 'index($0, "mmitest waite key") { open = 1; if (seen) found = 1 }
                       index($0, "mmitest key=") { open = 0 }
                       index($0, m) { seen = 1; found = open }
                       END { exit !found }' "$log"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 1500 ]; then
      echo "board-run: no verdict wait after: $1" >&2
      "$sim" stop "$root" || true
      exit 1
    fi
    sleep 0.02
  done
}

# answer MARK CODE: presses CODE in the verdict wait after MARK.
answer() {
  waitafter "$1"
  "$sim" key "$root" "$2"
}

# press CODE: presses the key until the key test has seen it (a press before the test's start
# is flushed), giving the program a second to log each one.
press() {
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    "$sim" key "$root" "$1"
    for _ in $(seq 50); do
      grep -qF -- "mmitest key = $1" "$log" && return 0
      sleep 0.02
    done
  done
  echo "board-run: the key test never saw key $1" >&2
  exit 1
}

# trace SIDES...: one finger along the given sides of the touch-panel grid (720 x 1280 screen:
# columns 144 wide, rows 116 high).
trace() {
  for side in "$@"; do
    case "$side" in
      top)    "$sim" swipe "$root" 70 58 650 58 12 ;;
      right)  "$sim" swipe "$root" 650 58 650 1218 24 ;;
      bottom) "$sim" swipe "$root" 650 1218 70 1218 12 ;;
      left)   "$sim" swipe "$root" 70 1218 70 58 24 ;;
    esac
  done
}
