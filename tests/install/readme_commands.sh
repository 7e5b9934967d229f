#!/usr/bin/env bash
# Runs every command of the README's sh blocks in order, as a reader types them, from the
# project root: each line through an interactive bash of its own (`bash -ic`, so that what
# scripts/install.sh added to ~/.bashrc holds, as in a new terminal). A line must exit with 0,
# or with the code its comment names ("# ... exit 1: ..."); `filigra studio` passes once it
# prints its address. Lines matching SKIP (an extended regular expression) are named and
# left out. Afterwards the installed tool, its manual page and its completion must be found
# by a new interactive, non-login shell.
#
# readme_commands.sh README SKIP LOG_DIR
set -uo pipefail
readme=$1 skip=$2 logs=$3
mkdir -p "$logs"
fail=0
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  if [ -n "$skip" ] && grep -Eq -- "$skip" <<<"$line"; then
    echo "readme_commands: $n: skipped: $line"
    continue
  fi
  want=0
  if [[ $line =~ \#.*exit\ ([0-9]+): ]]; then want=${BASH_REMATCH[1]}; fi
  started=$SECONDS
  log=$logs/readme-$n.log
  if [[ $line == "filigra studio "* ]]; then
    # Serves until stopped: passes once its first line, the address, is written (or fails
    # when it ends without one, or has written none within a minute).
    bash -ic "exec $line" </dev/null >"$log" 2>&1 &
    pid=$!
    rc=1
    for ((tries = 0; tries < 600; tries++)); do
      if grep -q '^http://127\.0\.0\.1:' "$log"; then rc=$want; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -INT "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  else
    bash -ic "$line" </dev/null >"$log" 2>&1
    rc=$?
  fi
  echo "readme_commands: $n: exit $rc after $((SECONDS - started)) s: $line"
  if [ "$rc" -ne "$want" ]; then
    echo "readme_commands: $n: FAILED (wanted exit $want):" >&2
    tail -n 30 "$log" >&2
    fail=1
  fi
done < <(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme")

# A new terminal finds the tool, `man filigra` and the completion (bash-completion loads a
# command's completion when it is first asked for).
check='type -p filigra && man -w filigra &&
  { complete -p filigra || { _completion_loader filigra; complete -p filigra; }; }'
if bash -ic "$check" </dev/null >"$logs/readme-shell.log" 2>&1; then
  echo "readme_commands: a new shell finds: $(grep -E '^/|^complete' "$logs/readme-shell.log" | tr '\n' ' ')"
else
  echo "readme_commands: FAILED: a new interactive shell lacks the tool, its manual page or its completion:" >&2
  cat "$logs/readme-shell.log" >&2
  fail=1
fi
exit $fail
