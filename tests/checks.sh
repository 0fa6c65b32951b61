# SPDX-License-Identifier: MIT
# What the shell checks share: sourced by ways-in.sh and check-dist.sh.
#   check WHAT COMMAND...    passes when COMMAND exits 0; a failure shows its output
#   ends WITH STATUS TEXT COMMAND...
#                            a command for check: COMMAND must end with STATUS
#                            and its output (both streams) hold TEXT
#   summary NAME             the closing line, and the status of the whole
passed=0 failed=0

check() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1 </dev/null); then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        printf 'FAIL: %s\n%s\n' "$what" "$(printf '%s\n' "$out" | tail -n 30 | sed 's/^/    /')"
    fi
}

ends() {
    local status=$2 text=$3 out got
    shift 3
    out=$("$@" 2>&1)
    got=$?
    [ "$got" = "$status" ] && [[ "$out" == *"$text"* ]] && return 0
    printf 'expected exit status %s and output holding %q\ngot exit status %s and output:\n%s\n' \
           "$status" "$text" "$got" "$out"
    return 1
}

summary() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" = 0 ]
}
