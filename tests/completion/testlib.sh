# Shared by the completion tests (bash): a scratch directory, programs on PATH
# under both names the scripts register, a directory of files for the file
# and directory directives, one way per shell to press TAB, and checks that
# show what they compared.
set -u

failures=0
scratch=$(mktemp -d) || exit 2
trap 'rm -rf -- "$scratch"' EXIT
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
bash_completion=/usr/share/bash-completion/bash_completion
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
unset BASH_COMP_DEBUG_FILE

# check WHAT EXPECTED ACTUAL
check() {
    if [[ $2 != "$3" ]]; then
        failures=$((failures + 1))
        printf 'FAIL: %s\n--- expected:\n%s\n--- actual:\n%s\n---\n' "$1" "$2" "$3"
    fi
}

# check_match WHAT EXTENDED-REGEX TEXT
check_match() {
    if ! grep -Eq -- "$2" <<<"$3"; then
        failures=$((failures + 1))
        printf 'FAIL: %s\n--- expected a line matching: %s\n--- in:\n%s\n---\n' "$1" "$2" "$3"
    fi
}

# check_no_match WHAT EXTENDED-REGEX TEXT
check_no_match() {
    if grep -Eq -- "$2" <<<"$3"; then
        failures=$((failures + 1))
        printf 'FAIL: %s\n--- expected no line matching: %s\n--- in:\n%s\n---\n' "$1" "$2" "$3"
    fi
}

finish() {
    if ((failures > 0)); then
        printf '%s: %d check(s) failed\n' "${0##*/}" "$failures"
        exit 1
    fi
    printf '%s: passed\n' "${0##*/}"
    exit 0
}

# Ends the test as skipped (CTest SKIP_RETURN_CODE 77).
skip() {
    printf '%s: skipped: %s\n' "${0##*/}" "$1"
    exit 77
}

require_shells() {
    local shell
    for shell in "$@"; do
        command -v "$shell" >/dev/null || skip "$shell is not installed"
    done
    if [[ " $* " == *" bash "* && ! -r $bash_completion ]]; then
        skip "bash-completion is not installed"
    fi
}

# put_on_path PROGRAM: PROGRAM answers under both names the scripts register.
put_on_path() {
    local name
    mkdir -p "$scratch/bin"
    for name in tov_privileged_cmd tov_priviliged_cmd; do
        ln -sf "$1" "$scratch/bin/$name"
    done
    export PATH="$scratch/bin:$PATH"
}

# use_standin PRINT_SCRIPT SHELL: the stand-in answers under both names,
# logging each request in $STANDIN_LOG; $scratch/desc.SHELL and
# $scratch/nodesc.SHELL hold PRINT_SCRIPT's script for SHELL with and
# without descriptions.
use_standin() {
    put_on_path "$here/standin.sh"
    export STANDIN_LOG=$scratch/calls
    "$1" "$2" >"$scratch/desc.$2" || exit 2
    "$1" "$2" --no-descriptions >"$scratch/nodesc.$2" || exit 2
}

# logged COMMAND...: runs COMMAND on an empty stand-in log. Sets calls (how
# the stand-in was run).
logged() {
    : >"$STANDIN_LOG"
    "$@"
    calls=$(<"$STANDIN_LOG")
}

# check_debug_file MORE COMMAND...: runs COMMAND, a completion of
# `tov_privileged_cmd getmac ` for which the stand-in offers --nic and -n
# with descriptions, with the debug file set, and checks the file: the
# request, the directive, the candidates, then the lines MORE (if any).
check_debug_file() {
    local more=$1 want
    shift
    export BASH_COMP_DEBUG_FILE=$scratch/debug
    STANDIN_DIRECTIVE=4 STANDIN_CANDIDATES=$'--nic\tNic device\n-n\tNic device' "$@"
    want="tov_priviliged_cmd: run: [tov_privileged_cmd] [__complete] [getmac] []
tov_priviliged_cmd: directive: 4
tov_priviliged_cmd: candidate: --nic"$'\t'"Nic device
tov_priviliged_cmd: candidate: -n"$'\t'"Nic device"
    if [[ -n $more ]]; then want+=$'\n'$more; fi
    check "debug file" "$want" "$(<"$BASH_COMP_DEBUG_FILE")"
    unset BASH_COMP_DEBUG_FILE
}

# Where completions run: files and directories for directives 8 and 16, a
# directory with one file, and an empty one.
workdir=$scratch/work
mkdir -p "$workdir/dirA" "$workdir/base/inner" "$scratch/one" "$scratch/empty"
touch "$workdir/report.txt" "$workdir/report.md" "$workdir/dfile" \
    "$workdir/onlyfile" "$workdir/base/ifile" "$scratch/one/onlyfile"

# bash_complete SCRIPT WITH_BASH_COMPLETION LINE [COMP_TYPE [DIR]]
# Calls the function that SCRIPT registered for the line's first word as bash
# does for TAB at the end of LINE, in DIR (default: workdir). compopt is
# replaced by a recorder, as it works only inside a real completion. Sets
# reply (the COMPREPLY entries, one a line), opts (the compopt calls) and
# errout (what the function printed on standard error).
bash_complete() {
    : >"$scratch/opts"
    reply=$(cd "${5:-$workdir}" && OPTS=$scratch/opts BASH_COMPLETION=$bash_completion \
        bash --norc --noprofile -c '
        if [[ $2 == 1 ]]; then . "$BASH_COMPLETION"; fi
        . "$1"
        compopt() { printf "%s\n" "$*" >>"$OPTS"; }
        # Words as bash splits them: at blanks, outside double quotes, and
        # around runs of "=" and ":" (COMP_WORDBREAKS).
        line=$3 word= quoted=0
        COMP_WORDS=()
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            if ((quoted)); then
                word+=$c
                [[ $c == "\"" ]] && quoted=0
                continue
            fi
            case $c in
                "\"") word+=$c quoted=1 ;;
                " ") [[ -n $word ]] && COMP_WORDS+=("$word"); word= ;;
                [=:]) [[ -n $word && $word != *[=:] ]] && { COMP_WORDS+=("$word"); word=; }
                      word+=$c ;;
                *) [[ $word == *[=:] ]] && { COMP_WORDS+=("$word"); word=; }
                   word+=$c ;;
            esac
        done
        COMP_WORDS+=("$word")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line} COMP_TYPE=$4
        registered=$(complete -p "${COMP_WORDS[0]}") || exit 1
        fn=${registered#*-F } fn=${fn%% *}
        "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}"; fi
    ' _ "$1" "$2" "$3" "${4:-9}" 2>"$scratch/err")
    opts=$(<"$scratch/opts")
    errout=$(<"$scratch/err")
}

# zsh_complete SETUP KEYS [DIR]: types KEYS (print escapes: \t is TAB) into a
# new interactive zsh on a pseudo-terminal, started with the code in SETUP,
# in DIR (default: workdir). Sets buffer (the edit line afterwards) and
# screen (what the shell showed).
zsh_complete() {
    local out
    out=$(cd "${3:-$workdir}" && zsh "$here/pty_complete.zsh" zsh "$1" "$2")
    buffer=$(head -n 1 <<<"$out")
    buffer=${buffer#BUFFER:}
    screen=$(tail -n +3 <<<"$out")
}

# zsh_setup NAME SCRIPT: start-up code that loads SCRIPT after compinit, in
# $scratch/NAME.zsh.
zsh_setup() {
    printf 'autoload -U compinit && compinit -u -D\nsource %q\n' "$2" >"$scratch/$1.zsh"
}

# zsh_fpath_setup NAME SCRIPT PROGRAM: start-up code that autoloads SCRIPT
# from $fpath as _PROGRAM, in $scratch/NAME.zsh.
zsh_fpath_setup() {
    mkdir -p "$scratch/fpath-$1"
    cp "$2" "$scratch/fpath-$1/_$3"
    printf 'fpath=(%q $fpath)\nautoload -U compinit && compinit -u -D\n' "$scratch/fpath-$1" \
        >"$scratch/$1.zsh"
}

# fish_complete SCRIPT LINE [DIR]: what fish offers for TAB at the end of
# LINE, one "value" or "value<TAB>description" a line, sorted. Sets offered
# and errout.
fish_complete() {
    offered=$(cd "${3:-$workdir}" && fish -N -c 'source $argv[1]; complete -C $argv[2]' \
        "$1" "$2" 2>"$scratch/err" | LC_ALL=C sort)
    errout=$(<"$scratch/err")
}

# fish_keys SCRIPT KEYS [DIR]: types KEYS into an interactive fish that has
# sourced SCRIPT. Sets buffer.
fish_keys() {
    printf 'source %q\n' "$1" >"$scratch/setup.fish"
    buffer=$(cd "${3:-$workdir}" && zsh "$here/pty_complete.zsh" fish "$scratch/setup.fish" "$2" | head -n 1)
    buffer=${buffer#BUFFER:}
}

# require_pwsh PWSH: skips the test unless PWSH names a PowerShell that runs.
require_pwsh() {
    [[ -n $1 && -x $1 ]] ||
        skip "pwsh is not installed (tools/test.sh installs it as a .NET tool where dotnet is)"
    pwsh=$1
}

# PowerShell starts slowly, so its cases run in batches, one pwsh for each:
# pwsh_case adds a case and sets case_no (its number), pwsh_run runs them all,
# and pwsh_result reads what one of them left.
pwsh_dir=$scratch/pwsh
pwsh_cases=0
mkdir -p "$pwsh_dir"
: >"$pwsh_dir/cases"

# pwsh_case SCRIPT DIR DIRECTIVE CANDIDATES LINE: TAB at the end of LINE in
# DIR, with the script $pwsh_dir/SCRIPT.ps1 loaded (see pwsh_run) and the
# stand-in printing CANDIDATES (\t and \n as escapes) and DIRECTIVE (empty:
# not set).
pwsh_case() {
    printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$pwsh_dir/cases"
    case_no=$((++pwsh_cases))
}

# pwsh_run [FROM-TOOL]: runs the cases added so far in one pwsh. With
# FROM-TOOL set, the scripts desc and nodesc are what the tool on PATH prints.
# Sets errout (what pwsh printed).
pwsh_run() {
    POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off \
        "$pwsh" -NoProfile -NonInteractive -File "$here/tab_expansion.ps1" \
        "$pwsh_dir/cases" "$pwsh_dir" "${1-}" </dev/null >"$scratch/pwsh.out" 2>"$scratch/err" ||
        check "pwsh exits 0" 0 $?
    errout=$(<"$scratch/err")$(<"$scratch/pwsh.out")
}

# pwsh_result N: what case N left. Sets offered (the matches, sorted), line
# (the line after the first match), errout (errors recorded while
# completing), calls (the stand-in's log) and debug (the debug lines).
pwsh_result() {
    local file
    for file in offered line errors calls debug; do
        [[ -e $pwsh_dir/$1.$file ]] || : >"$pwsh_dir/$1.$file"
    done
    offered=$(LC_ALL=C sort "$pwsh_dir/$1.offered")
    line=$(<"$pwsh_dir/$1.line")
    errout=$(<"$pwsh_dir/$1.errors")
    calls=$(<"$pwsh_dir/$1.calls")
    debug=$(<"$pwsh_dir/$1.debug")
}

# pwsh_check_cases [OTHER]: after pwsh_run, checks that no case met errors
# while completing, and that each case N with an entry names[N] offered
# wants[N] (escapes as printf %b) and, where lines[N] is not empty, left
# that line. The function OTHER, if given, checks each case without an
# entry: it gets its number, with pwsh_result's variables set.
pwsh_check_cases() {
    local n
    for ((n = 1; n <= pwsh_cases; n++)); do
        pwsh_result "$n"
        check "pwsh: case $n: errors while completing" "" "$errout"
        if [[ -n ${names[n]-} ]]; then
            check "${names[n]}: offered" "$(printf '%b' "${wants[n]}")" "$offered"
            if [[ -n ${lines[n]} ]]; then
                check "${names[n]}: line afterwards" "${lines[n]}" "$line"
            fi
        elif [[ -n ${1-} ]]; then
            "$1" "$n"
        fi
    done
}
