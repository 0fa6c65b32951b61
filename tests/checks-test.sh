#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The helpers of checks.sh, tried on what they must reject: a helper that
# passed one of these would let a check pass on nothing. A few that they
# must accept show that they are not simply always false.
#   tests/checks-test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
source tests/checks.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missing=$work/missing
printf 'a\r\nb\r\n' > "$work/crlf"
printf 'a\r\nb\n' > "$work/lf"
printf '\xef\xbb\xbfperch\xc3\xa9\r\n' > "$work/marked"
printf 'perch\xc3\xa9\r\n' > "$work/unmarked"
printf '\xef\xbb\xbfperch\xe9\r\n' > "$work/latin1"

# rejects WHAT COMMAND...: COMMAND must fail; accepts WHAT COMMAND...: pass.
rejects() { local what=$1; shift; check "rejects $what" bash -c '! "$@"' - "$@"; }
accepts() { local what=$1; shift; check "accepts $what" "$@"; }
# Helpers run in the bash -c above, so they are passed along.
export -f ends readable crlf marked_utf8 width fits loader static dynamic listed_as

rejects "a line that only holds the text" \
        ends with 0 "apt-get install cmake" echo "cmake not found: apt-get install cmake-data"
rejects "the right line with another status" ends with 2 "done" bash -c 'echo done; exit 1'
rejects "the right status without the line" ends with 0 "done" true
accepts "the line among others, blanks around it" ends with 0 "done" printf 'first\n  done \nlast\n'
accepts "the first line of a long output" ends with 0 "done" bash -c 'echo done; seq 100000'

rejects "a missing file as CR LF" crlf "$missing"
rejects "a line without CR" crlf "$work/lf"
accepts "CR LF line ends" crlf "$work/crlf"

rejects "a missing file as UTF-8 with a mark" marked_utf8 "$missing"
rejects "UTF-8 without a mark" marked_utf8 "$work/unmarked"
rejects "a mark before Latin-1" marked_utf8 "$work/latin1"
accepts "UTF-8 with a mark" marked_utf8 "$work/marked"

rejects "a missing file as fitting" fits 79 cat "$missing"
rejects "a line one character too wide" fits 5 echo "perché"
accepts "accented letters as one character each" fits 6 echo "perché"

rejects "a missing program as static" static "$missing"
rejects "a missing program as dynamic" dynamic "$missing"
rejects "a text file as static" static "$work/crlf"
rejects "a dynamic program as static" static "$(command -v bash)"
accepts "a dynamic program as dynamic" dynamic "$(command -v bash)"

rejects "a list with a line missing" listed_as $'a\nb' echo a
rejects "a list with a line besides" listed_as a printf 'a\nb\n'
rejects "the right list from a command that failed" listed_as a bash -c 'echo a; exit 1'
accepts "the same lines in another order" listed_as $'a\nb' printf 'b\na\n'

# check and summary themselves: a failed command counts, and fails the whole.
rejects "a summary after a failed check" bash -c 'source tests/checks.sh; check x false; summary x'
accepts "a summary after passed checks" bash -c 'source tests/checks.sh; check x true; summary x'

summary "checks-test"
