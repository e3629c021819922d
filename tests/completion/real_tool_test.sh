#!/usr/bin/env bash
# The scripts that the tool itself writes (completion bash|zsh|fish), driving
# the tool's own completion requests in real shells: root commands by prefix,
# subcommands, flag names, a flag's value, both program names, and the
# variant without descriptions. Runs as root, as the tool's privilege step
# needs. With a second argument, the scripts written at build time for
# installation must equal what the tool writes.
#   real_tool_test.sh TOOL [COMPLETIONS-DIR]
source "$(dirname -- "$0")/testlib.sh"
require_shells bash zsh fish
(( EUID == 0 )) || skip "the tool's privilege step needs root"
put_on_path "$1"

for shell in bash zsh fish; do
    tov_privileged_cmd completion "$shell" >"$scratch/desc.$shell" 2>/dev/null ||
        check "completion $shell exits 0" 0 $?
    tov_privileged_cmd completion "$shell" --no-descriptions >"$scratch/nodesc.$shell" 2>/dev/null ||
        check "completion $shell --no-descriptions exits 0" 0 $?
done
if [[ -n ${2-} ]]; then
    check "installed bash script" "$(<"$scratch/desc.bash")" "$(<"$2/tov_privileged_cmd")"
    check "installed zsh script" "$(<"$scratch/desc.zsh")" "$(<"$2/_tov_privileged_cmd")"
    check "installed fish script" "$(<"$scratch/desc.fish")" "$(<"$2/tov_privileged_cmd.fish")"
fi

files_desc='Commands to read, write, and delete on the file system'
fstrim_desc='discard unused blocks on a mounted filesystem'
getmac_desc='Get the mac address of the given nic'

# bash, with bash-completion. Readline shows several replies as a list, so
# they carry their descriptions; a lone reply is the bare word.
while IFS='|' read -r name script line dir want_reply; do
    [[ -z $name || $name == \#* ]] && continue
    bash_complete "$scratch/$script.bash" 1 "$line" 9 "$scratch/$dir"
    check "bash: $name: reply for '$line'" "$(printf '%b' "$want_reply")" "$(LC_ALL=C sort <<<"$reply")"
    check "bash: $name: standard error" "" "$errout"
done <<CASES
# name|script|line|directory|reply (sorted)
root command by prefix|desc|tov_privileged_cmd get|empty|getmac
misspelt root name|desc|tov_priviliged_cmd get|empty|getmac
two root commands|desc|tov_privileged_cmd f|empty|files   ($files_desc)\nfstrim  ($fstrim_desc)
subcommands and the required flag|desc|tov_privileged_cmd files |empty|--path  (Path)\n-p      (Path)\nrm      (remove a file or directory)\nstat    (Run stat command)
flag names|desc|tov_privileged_cmd getmac -|empty|--nic  (Nic device)\n-n     (Nic device)
a flag's value|desc|tov_privileged_cmd getmac --nic |empty|
without descriptions|nodesc|tov_privileged_cmd f|empty|files\nfstrim
CASES
# A flag's value: nothing from the tool, so readline's own file names (after
# the '=' of --path=, as readline splits words there).
bash_complete "$scratch/desc.bash" 1 'tov_privileged_cmd getmac --nic ' 9 "$scratch/one"
check "bash: a flag's value leaves file names to readline (no compopt)" "" "$opts"
bash_complete "$scratch/desc.bash" 1 'tov_privileged_cmd files stat --path=' 9 "$scratch/one"
check "bash: a flag's value after = leaves file names to readline: reply" "" "$reply"
check "bash: a flag's value after = leaves file names to readline: compopt" "" "$opts"

# The request and the tool's own debug line, in the debug file.
export BASH_COMP_DEBUG_FILE=$scratch/debug
bash_complete "$scratch/nodesc.bash" 1 'tov_privileged_cmd files stat --bogus=' 9 "$scratch/empty"
debug=$(<"$BASH_COMP_DEBUG_FILE")
check_match "bash: debug file names the request" \
    '^tov_priviliged_cmd: run: \[tov_privileged_cmd\] \[__completeNoDesc\] \[files\] \[stat\] \[--bogus=\]$' "$debug"
check_match "bash: debug file has the tool's reason" \
    "^\[Debug\] \[Error\] Subcommand 'stat' does not support flag 'bogus'$" "$debug"
check_match "bash: debug file has the directive" '^tov_priviliged_cmd: directive: 0$' "$debug"
unset BASH_COMP_DEBUG_FILE

# zsh, sourced after compinit and autoloaded from $fpath.
zsh_setup sourced-desc "$scratch/desc.zsh"
zsh_setup sourced-nodesc "$scratch/nodesc.zsh"
zsh_fpath_setup fpath "$scratch/desc.zsh" tov_privileged_cmd
while IFS='|' read -r name setup keys dir want_buffer want_screen; do
    [[ -z $name || $name == \#* ]] && continue
    zsh_complete "$scratch/$setup.zsh" "$keys" "$scratch/$dir"
    check "zsh: $name: line after '$keys'" "$want_buffer" "$buffer"
    if [[ -n $want_screen ]]; then
        check_match "zsh: $name: listing after '$keys'" "$want_screen" "$screen"
    fi
    check_no_match "zsh: $name: the tool's standard error stays hidden" 'set UID|Completion ended' "$screen"
done <<CASES
# name|setup|keys|directory|line afterwards|listing (regex)
root command by prefix|sourced-desc|tov_privileged_cmd get\t|empty|tov_privileged_cmd getmac |
misspelt root name|sourced-desc|tov_priviliged_cmd get\t|empty|tov_priviliged_cmd getmac |
autoloaded|fpath|tov_privileged_cmd get\t|empty|tov_privileged_cmd getmac |
two root commands|sourced-desc|tov_privileged_cmd f\t|empty|tov_privileged_cmd f|^fstrim +-- $fstrim_desc
subcommands|sourced-desc|tov_privileged_cmd files \t|empty|tov_privileged_cmd files |^stat +-- Run stat command
flag names|sourced-desc|tov_privileged_cmd getmac -\t|empty|tov_privileged_cmd getmac -|-- Nic device
a flag's value, nothing to offer|sourced-desc|tov_privileged_cmd getmac --nic \t|empty|tov_privileged_cmd getmac --nic |
a flag's value, file names|sourced-desc|tov_privileged_cmd getmac --nic \t|one|tov_privileged_cmd getmac --nic onlyfile |
a flag's value after =, file names|sourced-desc|tov_privileged_cmd files stat --path=\t|one|tov_privileged_cmd files stat --path=onlyfile |
without descriptions|sourced-nodesc|tov_privileged_cmd f\t|empty|tov_privileged_cmd f|^files +fstrim
CASES
check_no_match "zsh: without descriptions: no descriptions listed" ' -- ' "$screen"

# fish.
while IFS='|' read -r name script line dir want; do
    [[ -z $name || $name == \#* ]] && continue
    fish_complete "$scratch/$script.fish" "$line" "$scratch/$dir"
    check "fish: $name: offered for '$line'" "$(printf '%b' "$want")" "$offered"
    check "fish: $name: standard error" "" "$errout"
done <<CASES
# name|script|line|directory|offered (sorted)
root command by prefix|desc|tov_privileged_cmd get|empty|getmac\t$getmac_desc
misspelt root name|desc|tov_priviliged_cmd get|empty|getmac\t$getmac_desc
two root commands|desc|tov_privileged_cmd f|empty|files\t$files_desc\nfstrim\t$fstrim_desc
subcommands and the required flag|desc|tov_privileged_cmd files |empty|--path\tPath\n-p\tPath\nrm\tremove a file or directory\nstat\tRun stat command
flag names|desc|tov_privileged_cmd getmac -|empty|--nic\tNic device\n-n\tNic device
a flag's value, nothing to offer|desc|tov_privileged_cmd getmac --nic |empty|
a flag's value, file names|desc|tov_privileged_cmd getmac --nic |one|onlyfile
a flag's value after =, file names|desc|tov_privileged_cmd files stat --path=|one|--path=onlyfile
without descriptions|nodesc|tov_privileged_cmd f|empty|files\nfstrim
CASES

finish
