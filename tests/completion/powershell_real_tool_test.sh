#!/usr/bin/env bash
# The PowerShell script that the tool itself writes (completion powershell),
# loaded as its help says and driving the tool's own completion requests in a
# real pwsh: root commands by prefix, subcommands, flag names with their
# descriptions as tool tips, a flag's value, both program names, and the
# variant without descriptions. Runs as root, as the tool's privilege step
# needs.
#   powershell_real_tool_test.sh TOOL PWSH
source "$(dirname -- "$0")/testlib.sh"
require_pwsh "${2-}"
(( EUID == 0 )) || skip "the tool's privilege step needs root"
put_on_path "$1"

files_desc='Commands to read, write, and delete on the file system'
fstrim_desc='discard unused blocks on a mounted filesystem'
getmac_desc='Get the mac address of the given nic'

declare -a names wants lines
while IFS='|' read -r name script line dir want want_line; do
    [[ -z $name || $name == \#* ]] && continue
    pwsh_case "$script" "$scratch/$dir" '' '' "$line"
    names[case_no]=$name wants[case_no]=$want lines[case_no]=$want_line
done <<CASES
# A lone match that puts back the word as typed is how the script offers
# nothing (PowerShell would offer its own file names for no match at all).
# name|script|line|directory|offered: [completion text] and tool tip (sorted)|line afterwards
root command by prefix|desc|tov_privileged_cmd get|empty|[getmac ]\t$getmac_desc|tov_privileged_cmd getmac 
misspelt root name|desc|tov_priviliged_cmd get|empty|[getmac ]\t$getmac_desc|tov_priviliged_cmd getmac 
two root commands|desc|tov_privileged_cmd f|empty|[files]\t$files_desc\n[fstrim]\t$fstrim_desc|
subcommands and the required flag|desc|tov_privileged_cmd files |empty|[--path]\tPath\n[-p]\tPath\n[rm]\tremove a file or directory\n[stat]\tRun stat command|
flag names|desc|tov_privileged_cmd getmac -|empty|[--nic]\tNic device\n[-n]\tNic device|
a flag's value, nothing to offer|desc|tov_privileged_cmd getmac --nic |empty||
a flag's value, file names|desc|tov_privileged_cmd getmac --nic |one|[./onlyfile]|tov_privileged_cmd getmac --nic ./onlyfile
a flag's value after =, file names|desc|tov_privileged_cmd files stat --path=|one|[--path=onlyfile]|tov_privileged_cmd files stat --path=onlyfile
nothing to offer, no file names|desc|tov_privileged_cmd completion bash o|one|[o]|tov_privileged_cmd completion bash o
without descriptions|nodesc|tov_privileged_cmd f|empty|[files]\n[fstrim]|
flag names without descriptions|nodesc|tov_priviliged_cmd getmac -|empty|[--nic]\n[-n]|
CASES

# The request and the tool's own debug line, in the debug file.
pwsh_case nodesc "$scratch/empty" '' '' 'tov_privileged_cmd files stat --bogus='
debug_case=$case_no

pwsh_run from-tool
check "pwsh: standard error and output" "" "$errout"

pwsh_check_cases

pwsh_result "$debug_case"
check_match "debug file names the request" \
    '^tov_priviliged_cmd: run: \[tov_privileged_cmd\] \[__completeNoDesc\] \[files\] \[stat\] \[--bogus=\]$' "$debug"
check_match "debug file has the tool's reason" \
    "^\[Debug\] \[Error\] Subcommand 'stat' does not support flag 'bogus'$" "$debug"
check_match "debug file has the directive" '^tov_priviliged_cmd: directive: 0$' "$debug"

finish
