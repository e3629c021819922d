#!/usr/bin/env bash
# The PowerShell completion script against a stand-in for the tool, in a real
# pwsh: what PowerShell's completion engine (TabExpansion2) offers, the line
# TAB leaves, the request the script makes, how it acts on each directive
# bit, descriptions as tool tips, and its debug lines.
#   powershell_script_test.sh PRINT_SCRIPT PWSH
source "$(dirname -- "$0")/testlib.sh"
require_pwsh "${2-}"
put_on_path "$here/standin.sh"
"$1" powershell >"$pwsh_dir/desc.ps1" || exit 2
"$1" powershell --no-descriptions >"$pwsh_dir/nodesc.ps1" || exit 2
# Names that need quoting, and a root name that is no identifier.
"$1" powershell 'tov.cmd-x' "it's" 'a b' >"$pwsh_dir/odd.ps1" || exit 2
ln -s "$here/standin.sh" "$scratch/bin/it's"
ln -s "$here/standin.sh" "$scratch/bin/a b"
mkdir -p "$scratch/odd/with space"
touch "$scratch/odd/it's.txt"

declare -a names wants lines
while IFS='|' read -r name script dir line directive candidates want want_line; do
    [[ -z $name || $name == \#* ]] && continue
    pwsh_case "$script" "$scratch/$dir" "$directive" "$candidates" "$line"
    names[case_no]=$name wants[case_no]=$want lines[case_no]=$want_line
done <<'CASES'
# PowerShell offers its own file names when a completer returns nothing, and
# takes no empty completion text, so the script offers nothing as a lone
# match that puts back the word as typed ([o]), or a blank after a blank.
# name|script|directory|line|directive|candidates|offered: [completion text] and tool tip (sorted)|line afterwards
root command by prefix|desc|work|tov_privileged_cmd get|4|getmac\tGet the mac address|[getmac ]\tGet the mac address|tov_privileged_cmd getmac 
other program name|desc|work|tov_priviliged_cmd get|4|getmac\tGet the mac address|[getmac ]\tGet the mac address|tov_priviliged_cmd getmac 
descriptions as tool tips|desc|work|tov_privileged_cmd f|4|files\tCommands to read\nfstrim\tdiscard unused blocks|[files]\tCommands to read\n[fstrim]\tdiscard unused blocks|
only matching candidates|desc|work|tov_privileged_cmd fs|4|files\tCommands\nfstrim\tdiscard|[fstrim ]\tdiscard|
no descriptions|nodesc|work|tov_privileged_cmd f|4|files\nfstrim|[files]\n[fstrim]|
error: nothing, not even files|desc|work|tov_privileged_cmd o|1|onlyfile|[o]|tov_privileged_cmd o
error, after a blank|desc|work|tov_privileged_cmd |1|onlyfile|[ ]|tov_privileged_cmd  
no space|desc|work|tov_privileged_cmd a|2|abc|[abc]|tov_privileged_cmd abc
no space, no files|desc|work|tov_privileged_cmd a|6|abc|[abc]|
no match, no files|desc|work|tov_privileged_cmd o|4|abc|[o]|tov_privileged_cmd o
no match, file names|desc|work|tov_privileged_cmd o|0|abc|[./onlyfile]|tov_privileged_cmd ./onlyfile
extensions and directories|desc|work|tov_privileged_cmd |8|txt\n.md|[base/]\n[dirA/]\n[report.md]\n[report.txt]|
extension, by prefix|desc|work|tov_privileged_cmd r|8|txt|[report.txt]|tov_privileged_cmd report.txt
extension, inside a directory|desc|work|tov_privileged_cmd base/|8|txt|[base/inner/]|
no extension matches|desc|work|tov_privileged_cmd o|8|txt|[o]|tov_privileged_cmd o
directories|desc|work|tov_privileged_cmd |16||[base/]\n[dirA/]|
directories by prefix|desc|work|tov_privileged_cmd b|16||[base/]|tov_privileged_cmd base/
directories inside another|desc|work|tov_privileged_cmd |16|base|[inner/]|tov_privileged_cmd inner/
flag value after =|desc|work|tov_privileged_cmd getmac --nic=e|0|eth0\tfirst\neth1\tsecond|[--nic=eth0]\tfirst\n[--nic=eth1]\tsecond|
lone flag value after =|desc|work|tov_privileged_cmd getmac --nic=|0|eth0|[--nic=eth0 ]|tov_privileged_cmd getmac --nic=eth0 
file names after =|desc|work|tov_privileged_cmd files stat --path=r|0||[--path=report.md]\n[--path=report.txt]|
lone file name after =|desc|one|tov_privileged_cmd files stat --path=|0||[--path=onlyfile]|tov_privileged_cmd files stat --path=onlyfile
no file names after = with bit 4|desc|one|tov_privileged_cmd files stat --path=|4||[--path=]|tov_privileged_cmd files stat --path=
extensions after =|desc|work|tov_privileged_cmd files stat --path=r|8|txt|[--path=report.txt]|tov_privileged_cmd files stat --path=report.txt
directories after =|desc|work|tov_privileged_cmd files stat --path=|16||[--path=base/]\n[--path=dirA/]|
directories inside another after =|desc|work|tov_privileged_cmd files stat --path=|16|base|[--path=inner/]|tov_privileged_cmd files stat --path=inner/
value with a colon|desc|work|tov_privileged_cmd host:p|4|host:path1\nhost:path2|[host:path1]\n[host:path2]|
values that need quotes|desc|work|tov_privileged_cmd x|4|x y\nx'z|['x y']\n['x''z']|
lone value that needs quotes|desc|work|tov_privileged_cmd x|4|x y|['x y' ]|tov_privileged_cmd 'x y' 
file names that need quotes|desc|odd|tov_privileged_cmd |8|txt|['it''s.txt']\n['with space/']|
no directive line|desc|work|tov_privileged_cmd a|none|abc|[a]|tov_privileged_cmd a
CASES

# The request: program, request word, the words typed, the partial word.
declare -a request_names request_wants
while IFS='|' read -r name script line want; do
    [[ -z $name || $name == \#* ]] && continue
    pwsh_case "$script" "$scratch/work" 4 '' "$line"
    request_names[case_no]=$name request_wants[case_no]=$want
done <<'CASES'
# name|script|line|the stand-in's log
empty word after a blank|desc|tov_privileged_cmd files |[tov_privileged_cmd] [__complete] [files] []
no-descriptions request|nodesc|tov_priviliged_cmd getmac -|[tov_priviliged_cmd] [__completeNoDesc] [getmac] [-]
flag with value|desc|tov_privileged_cmd getmac --nic=et|[tov_privileged_cmd] [__complete] [getmac] [--nic=et]
quotes removed|desc|tov_privileged_cmd files --path '/x y' "s|[tov_privileged_cmd] [__complete] [files] [--path] [/x y] [s]
words that look like PowerShell's own|desc|tov_privileged_cmd -n --% a|[tov_privileged_cmd] [__complete] [-n] [--%] [a]
a name that needs quotes|odd|& "it's" get|[it's] [__complete] [get]
a name with a blank|odd|& 'a b' x y|[a b] [__complete] [x] [y]
CASES

# Debug lines: what ran, the directive, the candidates.
pwsh_case desc "$scratch/work" 4 '--nic\tNic device\n-n\tNic device' 'tov_privileged_cmd getmac '
debug_case=$case_no

pwsh_run
check "pwsh: standard error and output" "" "$errout"

# check_request N: what the stand-in logged for request case N.
check_request() {
    if [[ -n ${request_names[$1]-} ]]; then
        check "${request_names[$1]}: request" "${request_wants[$1]}" "$calls"
    fi
}
pwsh_check_cases check_request

pwsh_result "$debug_case"
check "debug file" "tov_priviliged_cmd: run: [tov_privileged_cmd] [__complete] [getmac] []
tov_priviliged_cmd: directive: 4
tov_priviliged_cmd: candidate: --nic"$'\t'"Nic device
tov_priviliged_cmd: candidate: -n"$'\t'"Nic device" "$debug"

finish
