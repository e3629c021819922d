/*
 * Holds the zsh completion script as a template and fills it for one root and its program names.
 * The script registers a single function for all the programs; on TAB that function rebuilds the
 * typed words, runs the program, takes the last output line as the directive and then offers
 * files, directories or the printed candidates. ZshCompletion supplies the two placeholders that
 * zsh alone needs, and FillScript the rest.
 */
#include "cli/completion/script_template.h"
#include "cli/completion/scripts.h"

namespace cli {

namespace {

// The literal starts directly with #compdef because compinit looks for it on a file's first line.
// The order of the directive tests matters: bit 1 returns before anything is offered, bit 2 sets
// the suffix that the _path_files and _describe calls use, and bits 8 and 16 return early since
// their candidates are extensions or a directory, not words to insert. With the output lines "rm",
// "stat" and ":4", directive becomes 4 and rm and stat are the candidates; if neither matches, bit
// 4 stops the function before _files.
constexpr std::string_view ZSH_TEMPLATE = R"SCRIPT(#compdef @COMPDEF@
# zsh completion for @NAME@
#
@PROTOCOL@
#
# Needs compinit. Either put this file in a directory of $fpath under the name
# _<program> before compinit runs, or source it after compinit.
# Set BASH_COMP_DEBUG_FILE to a file name to have each step appended there.

__@ID@_debug() {
    if [[ -n ${BASH_COMP_DEBUG_FILE-} ]]; then
        print -r -- "$*" >>"$BASH_COMP_DEBUG_FILE"
    fi
}

# " [a] [b]" for the arguments: shows empty words and spaces in debug lines.
__@ID@_bracketed() {
    if (( $# )); then
        print -rn -- " [${(j:] [:)@}]"
    fi
}

_@ID@() {
    local program partial out last entry value desc glob
    local -i directive
    local -a args lines candidates described suffix exts

    # The words as the shell would pass them on, quotes removed; the word
    # under the cursor up to the cursor.
    program=${(Q)words[1]}
    if [[ $program == '~/'* ]]; then program=$HOME/${program#'~/'}; fi
    args=("${(@Q)words[2,CURRENT-1]}")
    partial=${(Q)PREFIX}

    __@ID@_debug "@ID@: run:$(__@ID@_bracketed "$program" @REQUEST@ "${args[@]}" "$partial")"
    out=$("$program" @REQUEST@ "${args[@]}" "$partial" 2>/dev/null)
    lines=("${(@f)out}")
    last=${lines[-1]}
    if [[ $last != :<-> ]]; then
        __@ID@_debug "@ID@: no directive line: completing nothing"
        return 1
    fi
    directive=${last#:}
    lines[-1]=()
    candidates=("${(@)lines:#}")
    __@ID@_debug "@ID@: directive: $directive"
    for entry in "${candidates[@]}"; do
        __@ID@_debug "@ID@: candidate: $entry"
    done

    if (( directive & 1 )); then
        __@ID@_debug "@ID@: error directive: completing nothing"
        return 1
    fi
    if (( directive & 2 )); then
        suffix=(-S '')
    fi
    # For --flag=value the program completes the part after '=', and file
    # and directory names are completed there too.
    if [[ $partial == -*=* ]]; then
        compset -P 1 '*='
    fi
    if (( directive & 8 )); then
        exts=("${(@b)${(@)candidates#.}}")
        # A lone group at the end of a pattern would read as glob qualifiers.
        if (( ${#exts} == 1 )); then
            glob="*.${exts[1]}"
        else
            glob="*.(${(j:|:)exts})"
        fi
        __@ID@_debug "@ID@: file names matching $glob"
        local -i ret=1
        _path_files -g "$glob" "${suffix[@]}" && ret=0
        _path_files -/ "${suffix[@]}" && ret=0
        return ret
    fi
    if (( directive & 16 )); then
        if [[ -n ${candidates[1]-} ]]; then
            __@ID@_debug "@ID@: directories in ${candidates[1]}"
            # -W takes the name of an array of directories.
            local -a base=("${candidates[1]}")
            _path_files -/ -W base "${suffix[@]}"
        else
            __@ID@_debug "@ID@: directories"
            _path_files -/ "${suffix[@]}"
        fi
        return
    fi

    for entry in "${candidates[@]}"; do
        value=${entry%%$'\t'*}
        desc=
        if [[ $entry == *$'\t'* ]]; then desc=${entry#*$'\t'}; fi
        # _describe splits each entry at its first unescaped ':'.
        value=${value//:/\\:}
        if [[ -n $desc ]]; then
            described+=("$value:$desc")
        else
            described+=("$value")
        fi
    done
    if _describe -t @ID@-candidates 'completions' described "${suffix[@]}"; then
        return 0
    fi
    if (( directive & 4 )); then
        __@ID@_debug "@ID@: no candidate matches: no file names"
        return 1
    fi
    __@ID@_debug "@ID@: no candidate matches: file names"
    _files
}

if (( ! $+functions[compdef] )); then
    print -ru2 -- "@ID@ completion: run 'autoload -U compinit && compinit' first"
    return 1
fi
compdef _@ID@ @PROGRAMS@
case ${funcstack[1]-} in
    (@AUTOLOADED@)
        # Autoloaded from $fpath: this file is the body of that function and
        # runs for the first completion; later ones call _@ID@ directly.
        _@ID@ "$@"
        ;;
esac
)SCRIPT";

}  // namespace

std::string ZshCompletion(std::string_view name, const std::vector<std::string>& programs,
                          bool descriptions) {
  // compinit reads the #compdef line as words: the names stay unquoted there.
  std::string compdef;
  // A file autoloaded from $fpath runs as a function with the file's name, which by convention is
  // "_" and the program. The script compares funcstack with these names to know that it must also
  // answer the completion that loaded it.
  std::vector<std::string> autoloaded;
  for (const std::string& program : programs) {
    if (!compdef.empty()) compdef.push_back(' ');
    compdef += program;
    autoloaded.push_back("_" + program);
  }
  // For the programs demo and d, COMPDEF is "demo d", PROGRAMS is "'demo' 'd'" as arguments of
  // compdef, and AUTOLOADED is "'_demo'|'_d'" as alternatives of a case pattern. The quotes keep
  // pattern characters in a name literal. CommentText keeps a control character in a name from
  // breaking the #compdef line in two.
  return FillScript(ZSH_TEMPLATE, name, programs, descriptions, {PosixQuote, " "},
                    {{"COMPDEF", CommentText(compdef)},
                     {"AUTOLOADED", JoinQuoted(autoloaded, PosixQuote, "|")}});
}

// The file names given here must have the form "_" and program name that the script looks for in
// funcstack. Under another name the first completion would define the functions without offering
// anything. The escaped quotes leave ${fpath[1]} for the user's shell to expand.
std::string ZshLoadingHelp(const std::string& name) {
  return "\nGenerate the autocompletion script for the zsh shell.\n\n"
         "If shell completion is not enabled yet, add this line to ~/.zshrc once:\n\n"
         "\tautoload -U compinit; compinit\n\n"
         "To load the completions into every new shell, write the script once:\n\n"
         "Linux:\n\n"
         "\t" + name + " completion zsh > \"${fpath[1]}/_" + name + "\"\n\n"
         "macOS:\n\n"
         "\t" + name + " completion zsh > /usr/local/share/zsh/site-functions/_" + name + "\n\n"
         "Start a new shell for the change to take effect.\n";
}

}  // namespace cli
