#!/usr/bin/env bash
# The benchmarks' scripts show their help with every python3 on the PATH, also one without
# the modules they import (Debian's python3-* belong to /usr/bin/python3): they start again
# with the Python that has them, or say which to use and exit with 2.
# Usage: bench_help_test.sh PROJECT_ROOT
set -u
root=$1
failed=0
pythons=$(which -a python3 /usr/bin/python3 2>/dev/null | sort -u)
for python in $pythons; do
  for script in "$root"/bench/*.py; do
    out=$("$python" "$script" --help 2>&1)
    rc=$?
    if [ "$rc" -eq 2 ] && grep -q "run it with /usr/bin/python3" <<<"$out"; then
      continue  # the right Python named
    fi
    if [ "$rc" -ne 0 ] || ! grep -q "^usage: " <<<"$out"; then
      echo "FAILED: $python $script --help: exit $rc"
      echo "$out" | head -5
      failed=1
    fi
  done
done
echo "bench scripts' help with: $(echo $pythons)"
exit $failed
