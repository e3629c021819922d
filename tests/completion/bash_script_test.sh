#!/usr/bin/env bash
# The bash completion script against a stand-in for the tool, with and
# without the bash-completion package: the request it makes, how it acts on
# each directive bit, descriptions, and its debug lines.
#   bash_script_test.sh PRINT_SCRIPT
source "$(dirname -- "$0")/testlib.sh"
require_shells bash
use_standin "$1" bash

# complete_line SCRIPT WITH_BASH_COMPLETION LINE [COMP_TYPE]: bash_complete,
# and calls (the stand-in's log of how it was run).
complete_line() {
    logged bash_complete "$scratch/$1.bash" "$2" "$3" "${4:-9}"
}

for with_bc in 1 0; do
    label="bash-completion=$with_bc"
    while IFS='|' read -r name script line directive candidates want_reply want_opts type sorted; do
        [[ -z $name || $name == \#* ]] && continue
        STANDIN_DIRECTIVE=$directive STANDIN_CANDIDATES=$(printf '%b' "$candidates") \
            complete_line "$script" "$with_bc" "$line" "${type:-9}"
        if [[ -n $sorted ]]; then reply=$(LC_ALL=C sort <<<"$reply"); fi
        check "$label: $name: reply for '$line'" "$(printf '%b' "$want_reply")" "$reply"
        check "$label: $name: compopt calls" "$(printf '%b' "$want_opts")" "$opts"
        check "$label: $name: standard error" "" "$errout"
    done <<'CASES'
# name|script|line|directive|candidates|reply|compopt calls|COMP_TYPE|sorted
root command by prefix|desc|tov_privileged_cmd get|4|getmac\tGet the mac address|getmac||
other program name|desc|tov_priviliged_cmd get|4|getmac\tGet the mac address|getmac||
several, listed with descriptions|desc|tov_privileged_cmd f|4|files\tCommands to read\nfstrim\tdiscard unused blocks|files   (Commands to read)\nfstrim  (discard unused blocks)||
no descriptions for menu-complete|desc|tov_privileged_cmd f|4|files\tCommands to read\nfstrim\tdiscard unused blocks|files\nfstrim||37
only matching candidates|desc|tov_privileged_cmd fs|4|files\tCommands\nfstrim\tdiscard|fstrim||
candidates without descriptions|nodesc|tov_privileged_cmd f|4|files\nfstrim|files\nfstrim||
error: nothing, not even files|desc|tov_privileged_cmd o|1|onlyfile||+o default||
no space|desc|tov_privileged_cmd a|2|abc|abc|-o nospace||
no space, no files|desc|tov_privileged_cmd a|6|abc|abc|-o nospace||
no match, no files|desc|tov_privileged_cmd o|4|abc||+o default||
no match, file names|desc|tov_privileged_cmd o|0|abc|||
extensions and directories|desc|tov_privileged_cmd |8|txt\n.md|base\ndirA\nreport.md\nreport.txt|+o default\n-o filenames||sorted
extension, by prefix|desc|tov_privileged_cmd r|8|txt|report.txt|+o default\n-o filenames||
no extension matches|desc|tov_privileged_cmd o|8|txt||+o default\n-o filenames||
directories|desc|tov_privileged_cmd |16||base\ndirA|+o default\n-o filenames||sorted
directories inside another|desc|tov_privileged_cmd |16|base|inner/|+o default\n-o filenames -o nospace||
flag value after =|desc|tov_privileged_cmd getmac --nic=e|0|eth0\tfirst\neth1\tsecond|eth0  (first)\neth1  (second)||
lone flag value after =|desc|tov_privileged_cmd getmac --nic=|0|eth0|eth0||
file names after =|desc|tov_privileged_cmd files stat --path=r|0||||
extensions after =|desc|tov_privileged_cmd files stat --path=r|8|txt|report.txt|+o default\n-o filenames||
directories after =|desc|tov_privileged_cmd files stat --path=|16||base\ndirA|+o default\n-o filenames||sorted
directories inside another after =|desc|tov_privileged_cmd files stat --path=|16|base|inner/|+o default\n-o filenames -o nospace||
value after :|desc|tov_privileged_cmd host:p|4|host:path1\nhost:path2|path1\npath2||
no directive line|desc|tov_privileged_cmd a|none|abc||+o default||
CASES

    # The request: program, request word, the words typed, the partial word.
    STANDIN_DIRECTIVE=4 complete_line desc "$with_bc" 'tov_privileged_cmd files '
    check "$label: empty word after a blank" '[tov_privileged_cmd] [__complete] [files] []' "$calls"
    STANDIN_DIRECTIVE=4 complete_line nodesc "$with_bc" 'tov_priviliged_cmd getmac -'
    check "$label: no-descriptions request" '[tov_priviliged_cmd] [__completeNoDesc] [getmac] [-]' "$calls"
    STANDIN_DIRECTIVE=0 complete_line desc "$with_bc" 'tov_privileged_cmd getmac --nic=et'
    check "$label: flag with value" '[tov_privileged_cmd] [__complete] [getmac] [--nic=et]' "$calls"
    STANDIN_DIRECTIVE=0 complete_line desc "$with_bc" 'tov_privileged_cmd a = b :c'
    check "$label: blanks around = and :" '[tov_privileged_cmd] [__complete] [a] [=] [b] [:c]' "$calls"
    STANDIN_DIRECTIVE=4 complete_line desc "$with_bc" 'tov_privileged_cmd files --path "/x y" s'
    check "$label: quotes removed" '[tov_privileged_cmd] [__complete] [files] [--path] [/x y] [s]' "$calls"
done

# Registration: both names, file names when the function offers nothing.
specs=$(bash --norc --noprofile -c '. "$1"; complete -p tov_priviliged_cmd tov_privileged_cmd' _ "$scratch/desc.bash")
check "registration" "complete -o default -F __tov_priviliged_cmd_complete tov_priviliged_cmd
complete -o default -F __tov_priviliged_cmd_complete tov_privileged_cmd" "$specs"

# Names that need quoting, and a root name that is no identifier.
"$1" bash 'tov.cmd-x' "it's" 'a b' >"$scratch/odd.bash" || exit 2
specs=$(bash --norc --noprofile -c '. "$1"; complete -p "it'\''s" "a b"' _ "$scratch/odd.bash" 2>&1)
check "registration of odd names" "complete -o default -F __tov_cmd_x_complete 'it'\\''s'
complete -o default -F __tov_cmd_x_complete 'a b'" "$specs"

# Debug lines: what ran, the directive, the candidates, the reply.
check_debug_file "tov_priviliged_cmd: reply: [--nic  (Nic device)] [-n     (Nic device)]" \
    complete_line desc 1 'tov_privileged_cmd getmac '

finish
