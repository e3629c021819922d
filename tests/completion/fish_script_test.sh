#!/usr/bin/env bash
# The fish completion script against a stand-in for the tool: the candidates
# fish offers (complete -C), the request the script makes, how it acts on
# each directive bit, descriptions, its debug lines, and, in a real
# interactive fish, what TAB leaves on the line.
#   fish_script_test.sh PRINT_SCRIPT
source "$(dirname -- "$0")/testlib.sh"
require_shells fish zsh
use_standin "$1" fish

# complete_line SCRIPT LINE: fish_complete, and calls (the stand-in's log).
complete_line() {
    logged fish_complete "$scratch/$1.fish" "$2"
}

while IFS='|' read -r name script line directive candidates want; do
    [[ -z $name || $name == \#* ]] && continue
    STANDIN_DIRECTIVE=$directive STANDIN_CANDIDATES=$(printf '%b' "$candidates") \
        complete_line "$script" "$line"
    check "$name: offered for '$line'" "$(printf '%b' "$want")" "$offered"
    check "$name: standard error" "" "$errout"
done <<'CASES'
# name|script|line|directive|candidates|offered (sorted)
root command by prefix|desc|tov_privileged_cmd get|4|getmac\tGet the mac address|getmac\tGet the mac address
other program name|desc|tov_priviliged_cmd get|4|getmac\tGet the mac address|getmac\tGet the mac address
descriptions|desc|tov_privileged_cmd f|4|files\tCommands to read\nfstrim\tdiscard unused blocks|files\tCommands to read\nfstrim\tdiscard unused blocks
no descriptions|nodesc|tov_privileged_cmd f|4|files\nfstrim|files\nfstrim
error: nothing, not even files|desc|tov_privileged_cmd o|1|onlyfile|
no match, no files|desc|tov_privileged_cmd o|4|abc|
no match, file names|desc|tov_privileged_cmd o|0|abc|onlyfile
extensions and directories|desc|tov_privileged_cmd |8|.txt\nmd|base/\ndirA/\nreport.md\nreport.txt
no extension matches|desc|tov_privileged_cmd o|8|txt|
directories|desc|tov_privileged_cmd |16||base/\ndirA/
directories inside another|desc|tov_privileged_cmd |16|base|inner/
flag value after =|desc|tov_privileged_cmd getmac --nic=e|0|eth0\tfirst\neth1|--nic=eth0\tfirst\n--nic=eth1
file names after =|desc|tov_privileged_cmd files stat --path=r|0||--path=report.md\n--path=report.txt
directory names after =|desc|tov_privileged_cmd files stat --path=b|0||--path=base/
no file names after = with bit 4|desc|tov_privileged_cmd files stat --path=r|4||
extensions after =|desc|tov_privileged_cmd files stat --path=|8|txt|--path=base/\n--path=dirA/\n--path=report.txt
directories after =|desc|tov_privileged_cmd files stat --path=|16||--path=base/\n--path=dirA/
directories inside another after =|desc|tov_privileged_cmd files stat --path=|16|base|--path=inner/
no directive line|desc|tov_privileged_cmd o|none|onlyfile|
CASES

# Names that need quoting, and a root name that is no identifier.
"$1" fish 'tov.cmd-x' "it's" 'a b' >"$scratch/odd.fish" || exit 2
for program in "it's" 'a b'; do
    bound=$(fish -N -c 'source $argv[1]; complete -c $argv[2]' "$scratch/odd.fish" "$program" 2>&1)
    check_match "registration of '$program'" "-a '\\(__tov_cmd_x_complete\\)'" "$bound"
done

# The request: program, request word, the words typed, the partial word.
STANDIN_DIRECTIVE=4 complete_line desc 'tov_privileged_cmd files '
check "empty word after a blank" '[tov_privileged_cmd] [__complete] [files] []' "$calls"
STANDIN_DIRECTIVE=4 complete_line nodesc 'tov_priviliged_cmd getmac -'
check "no-descriptions request" '[tov_priviliged_cmd] [__completeNoDesc] [getmac] [-]' "$calls"
STANDIN_DIRECTIVE=4 complete_line desc "tov_privileged_cmd files --path '/x y' s"
check "quotes removed" '[tov_privileged_cmd] [__complete] [files] [--path] [/x y] [s]' "$calls"

# Debug lines: what ran, the directive, the candidates.
check_debug_file '' complete_line desc 'tov_privileged_cmd getmac '

# What TAB leaves on the line in an interactive fish.
while IFS='|' read -r name keys directive candidates want; do
    [[ -z $name || $name == \#* ]] && continue
    STANDIN_DIRECTIVE=$directive STANDIN_CANDIDATES=$candidates \
        fish_keys "$scratch/desc.fish" "$keys"
    check "$name: line after '$keys'" "$want" "$buffer"
done <<'CASES'
# name|keys|directive|candidates|line afterwards
a space after a lone candidate|tov_privileged_cmd ab\t|0|abc|tov_privileged_cmd abc 
no space|tov_privileged_cmd ab\t|2|abc|tov_privileged_cmd abc
error: nothing, not even files|tov_privileged_cmd o\t|1|onlyfile|tov_privileged_cmd o
a file name after =|tov_privileged_cmd files stat --path=rep\t|0||tov_privileged_cmd files stat --path=report.
a directory after =|tov_privileged_cmd files stat --path=b\t|0||tov_privileged_cmd files stat --path=base/
CASES

finish
