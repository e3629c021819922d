#!/usr/bin/env bash
# The zsh completion script against a stand-in for the tool, in a real
# interactive zsh with compinit on a pseudo-terminal: loaded by source and
# autoloaded from $fpath under either program name; the request it makes, how
# it acts on each directive bit, descriptions, and its debug lines.
#   zsh_script_test.sh PRINT_SCRIPT
source "$(dirname -- "$0")/testlib.sh"
require_shells zsh
use_standin "$1" zsh
zsh_setup sourced-desc "$scratch/desc.zsh"
zsh_setup sourced-nodesc "$scratch/nodesc.zsh"
zsh_fpath_setup fpath-tov_privileged_cmd "$scratch/desc.zsh" tov_privileged_cmd
zsh_fpath_setup fpath-tov_priviliged_cmd "$scratch/desc.zsh" tov_priviliged_cmd

# complete_keys SETUP KEYS: zsh_complete, and calls (the stand-in's log).
complete_keys() {
    logged zsh_complete "$scratch/$1.zsh" "$2"
}

while IFS='|' read -r name setup keys directive candidates want_buffer want_screen; do
    [[ -z $name || $name == \#* ]] && continue
    STANDIN_DIRECTIVE=$directive STANDIN_CANDIDATES=$(printf '%b' "$candidates") \
        complete_keys "$setup" "$keys"
    check "$name: line after '$keys'" "$want_buffer" "$buffer"
    if [[ -n $want_screen ]]; then
        check_match "$name: listing after '$keys'" "$want_screen" "$screen"
    fi
    check_no_match "$name: the program's standard error stays hidden" 'stand-in' "$screen"
done <<'CASES'
# name|setup|keys|directive|candidates|line afterwards|listing (regex)
root command by prefix|sourced-desc|tov_privileged_cmd get\t|4|getmac\tGet the mac address|tov_privileged_cmd getmac |
other program name|sourced-desc|tov_priviliged_cmd get\t|4|getmac\tGet the mac address|tov_priviliged_cmd getmac |
autoloaded as _tov_privileged_cmd, twice|fpath-tov_privileged_cmd|tov_privileged_cmd g\tg\t|4|getmac|tov_privileged_cmd getmac getmac |
autoloaded as _tov_priviliged_cmd, twice|fpath-tov_priviliged_cmd|tov_priviliged_cmd g\tg\t|4|getmac|tov_priviliged_cmd getmac getmac |
autoloaded, the other name|fpath-tov_priviliged_cmd|tov_privileged_cmd g\t|4|getmac|tov_privileged_cmd getmac |
descriptions listed|sourced-desc|tov_privileged_cmd f\t|4|files\tCommands to read\nfstrim\tdiscard unused blocks|tov_privileged_cmd f|^fstrim +-- discard unused blocks
no descriptions|sourced-nodesc|tov_privileged_cmd f\t|4|files\nfstrim|tov_privileged_cmd f|^files +fstrim
error: nothing, not even files|sourced-desc|tov_privileged_cmd o\t|1|onlyfile|tov_privileged_cmd o|
no space|sourced-desc|tov_privileged_cmd a\t|2|abc|tov_privileged_cmd abc|
no match, no files|sourced-desc|tov_privileged_cmd o\t|4|abc|tov_privileged_cmd o|
no match, file names|sourced-desc|tov_privileged_cmd o\t|0|abc|tov_privileged_cmd onlyfile |
extension|sourced-desc|tov_privileged_cmd r\t|8|txt|tov_privileged_cmd report.txt |
extensions|sourced-desc|tov_privileged_cmd r\t|8|.txt\nmd|tov_privileged_cmd report.|
extensions and directories|sourced-desc|tov_privileged_cmd di\t|8|txt|tov_privileged_cmd dirA/|
no extension matches|sourced-desc|tov_privileged_cmd o\t|8|txt|tov_privileged_cmd o|
directories|sourced-desc|tov_privileged_cmd d\t|16||tov_privileged_cmd dirA/|
directories inside another|sourced-desc|tov_privileged_cmd i\t|16|base|tov_privileged_cmd inner/|
flag value after =|sourced-desc|tov_privileged_cmd getmac --nic=e\t|0|eth0\tfirst|tov_privileged_cmd getmac --nic=eth0 |
file names after =|sourced-desc|tov_privileged_cmd files stat --path=rep\t|0||tov_privileged_cmd files stat --path=report.|
no file names after = with bit 4|sourced-desc|tov_privileged_cmd files stat --path=r\t|4||tov_privileged_cmd files stat --path=r|
extensions after =|sourced-desc|tov_privileged_cmd files stat --path=r\t|8|txt|tov_privileged_cmd files stat --path=report.txt |
directories after =|sourced-desc|tov_privileged_cmd files stat --path=d\t|16||tov_privileged_cmd files stat --path=dirA/|
directories inside another after =|sourced-desc|tov_privileged_cmd files stat --path=\t|16|base|tov_privileged_cmd files stat --path=inner/|
no directive line|sourced-desc|tov_privileged_cmd o\t|none|onlyfile|tov_privileged_cmd o|
CASES

# Names that need quoting, and a root name that is no identifier.
"$1" zsh 'tov.cmd-x' "it's" 'a b' >"$scratch/odd.zsh" || exit 2
bound=$(zsh -f -c 'autoload -U compinit && compinit -u -D; source $1; print -r -- "${_comps[it'\''s]} ${_comps[a b]}"' _ "$scratch/odd.zsh" 2>&1)
check "registration of odd names" "_tov_cmd_x _tov_cmd_x" "$bound"

# The request: program, request word, the words typed, the partial word.
STANDIN_DIRECTIVE=4 complete_keys sourced-desc 'tov_privileged_cmd files \t'
check "empty word after a blank" '[tov_privileged_cmd] [__complete] [files] []' "$calls"
STANDIN_DIRECTIVE=4 complete_keys sourced-nodesc 'tov_priviliged_cmd getmac -\t'
check "no-descriptions request" '[tov_priviliged_cmd] [__completeNoDesc] [getmac] [-]' "$calls"
STANDIN_DIRECTIVE=4 complete_keys sourced-desc 'tov_privileged_cmd files --path "/x y" s\t'
check "quotes removed" '[tov_privileged_cmd] [__complete] [files] [--path] [/x y] [s]' "$calls"

# Debug lines: what ran, the directive, the candidates.
check_debug_file '' complete_keys sourced-desc 'tov_privileged_cmd getmac \t'

finish
