/*
 * Produces the bash completion script and the help on loading it. Once loaded, the script's
 * `_complete` function gathers the words up to the cursor, runs the program with the request
 * command and reads the directive from the last output line. It then lets `_files`, `_dirs` or
 * `_values` fill COMPREPLY, and `_trim_breaks` shortens the finished replies. The helpers return
 * results through variables that their caller has declared local, such as `REPLY`, `words`, `cur`,
 * `prefix` and `value`, so a new caller must declare them too or they leak into the user's shell.
 */
#include "cli/completion/script_template.h"
#include "cli/completion/scripts.h"

namespace cli {

namespace {

// The raw string needs its SCRIPT delimiter because the script itself contains `)"`. Function
// names carry @ID@ so that scripts of several programs can share one shell. The bits tested near
// the end must agree with DirectiveText: 1 stops everything, 2 drops the space, 4 rules out file
// names, 8 filters by extension and 16 lists directories, with 8 winning over 16. The order of the
// last steps matters: for "--out=sr" the reply "--out=src" is matched whole, and then
// `_trim_breaks` cuts it to "src", since readline replaces just the part after the '='.
constexpr std::string_view BASH_TEMPLATE = R"SCRIPT(# bash completion for @NAME@                        -*- shell-script -*-
#
@PROTOCOL@
#
# Uses the bash-completion package when it is loaded, and works without it.
# Set BASH_COMP_DEBUG_FILE to a file name to have each step appended there.

__@ID@_debug() {
    if [[ -n ${BASH_COMP_DEBUG_FILE-} ]]; then
        printf '%s\n' "$*" >>"$BASH_COMP_DEBUG_FILE"
    fi
}

# " [a] [b]" for the arguments: shows empty words and spaces in debug lines.
__@ID@_bracketed() {
    if (( $# )); then
        printf ' [%s]' "$@"
    fi
}

# compopt works only while bash runs a completion function (bash 4 and later).
__@ID@_compopt() {
    compopt "$@" 2>/dev/null
}

# The word as the shell would pass it on, in REPLY: quotes and backslashes
# removed. Nothing is expanded.
__@ID@_dequote() {
    local word=$1 c quote=
    local -i i
    REPLY=
    for (( i = 0; i < ${#word}; i++ )); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=; else REPLY+=$c; fi
        elif [[ $c == '\' ]]; then
            (( i++ ))
            c=${word:i:1}
            # Inside double quotes a backslash escapes only these characters.
            if [[ $quote == '"' && $c != [\"\\\$\`] ]]; then REPLY+='\'; fi
            REPLY+=$c
        elif [[ -n $quote && $c == "$quote" ]]; then
            quote=
        elif [[ -z $quote && ( $c == "'" || $c == '"' ) ]]; then
            quote=$c
        else
            REPLY+=$c
        fi
    done
}

# Without bash-completion: the words of the line up to the cursor as the user
# sees them. Bash splits words at the '=' and ':' of COMP_WORDBREAKS; the
# pieces that touch such a character are joined again. Sets words, cword, cur.
__@ID@_init_words() {
    local line=${COMP_LINE:0:COMP_POINT} piece rest
    local -i i
    words=()
    for (( i = 0; i <= COMP_CWORD; i++ )); do
        piece=${COMP_WORDS[i]}
        rest=${line#"${line%%[![:space:]]*}"}
        # Only the part before the cursor of the word being completed.
        if (( i == COMP_CWORD )); then
            piece=$rest
        fi
        if (( i > 0 && ${#rest} == ${#line} )) &&
            [[ $piece == [=:]* || ${words[${#words[@]}-1]} == *[=:] ]]; then
            words[${#words[@]}-1]+=$piece
        else
            words+=("$piece")
        fi
        line=${rest:${#piece}}
    done
    cword=$(( ${#words[@]} - 1 ))
    cur=${words[cword]}
}

# Whether bash lists the replies (TAB, a second TAB) rather than inserting
# them one by one (menu-complete, insert-completions): descriptions belong
# only in lists.
__@ID@_listing() {
    case ${COMP_TYPE-9} in
        9 | 33 | 63 | 64) return 0 ;;
    esac
    return 1
}

# The candidates that begin with the word. Several are listed with their
# descriptions beside them; a single one is its bare value, which readline
# inserts.
__@ID@_values() {
    local partial=$1 prefix= entry value desc
    local -a values=() descs=()
    local -A seen=()
    shift
    # For --flag=value the program completes the part after '='.
    if [[ $partial == -*=* ]]; then
        prefix=${partial%%=*}=
    fi
    for entry in "$@"; do
        value=$prefix${entry%%$'\t'*}
        desc=
        if [[ $entry == *$'\t'* ]]; then desc=${entry#*$'\t'}; fi
        if [[ -z $value || $value != "$partial"* || -n ${seen[$value]-} ]]; then continue; fi
        seen[$value]=1
        values+=("$value")
        descs+=("$desc")
    done
    if (( ${#values[@]} < 2 )) || ! __@ID@_listing; then
        COMPREPLY=("${values[@]}")
        return
    fi
    local -i i width=0 room
    for value in "${values[@]}"; do
        if (( ${#value} > width )); then width=${#value}; fi
    done
    room=$(( ${COLUMNS:-80} - width - 6 ))
    for (( i = 0; i < ${#values[@]}; i++ )); do
        desc=${descs[i]}
        if [[ -z $desc ]] || (( room < 8 )); then
            COMPREPLY+=("${values[i]}")
            continue
        fi
        if (( ${#desc} > room )); then desc="${desc:0:room-3}..."; fi
        printf -v entry '%-*s  (%s)' "$width" "${values[i]}" "$desc"
        COMPREPLY+=("$entry")
    done
}

# For --flag=value, file and directory names are completed after the '=':
# sets prefix to the part up to it and value to the rest.
__@ID@_split_flag() {
    prefix= value=$1
    if [[ $1 == -*=* ]]; then
        prefix=${1%%=*}=
        value=${1#*=}
    fi
}

# File names that end in one of the extensions, and directories to descend
# into.
__@ID@_files() {
    local partial=$1 file ext prefix value
    shift
    __@ID@_split_flag "$partial"
    __@ID@_compopt +o default
    __@ID@_compopt -o filenames
    while IFS= read -r file; do
        if [[ -d $file ]]; then
            COMPREPLY+=("$prefix$file")
            continue
        fi
        for ext in "$@"; do
            if [[ $file == *."${ext#.}" ]]; then
                COMPREPLY+=("$prefix$file")
                break
            fi
        done
    done < <(compgen -f -- "$value")
}

# Directories, in the current one or inside `base`.
__@ID@_dirs() {
    local partial=$1 base=$2 dir prefix value
    __@ID@_split_flag "$partial"
    __@ID@_compopt +o default
    if [[ -z $base ]]; then
        __@ID@_compopt -o filenames
        while IFS= read -r dir; do
            COMPREPLY+=("$prefix$dir")
        done < <(compgen -d -- "$value")
        return
    fi
    # Readline cannot tell that names inside another directory are
    # directories: they get their '/' here, and no space after it.
    __@ID@_compopt -o filenames -o nospace
    while IFS= read -r dir; do
        COMPREPLY+=("$prefix$dir/")
    done < <(CDPATH= cd -- "$base" >/dev/null 2>&1 && compgen -d -- "$value")
}

# Readline replaces only the part of the word after its last '=' or ':' (when
# COMP_WORDBREAKS holds them), so the replies must not repeat what precedes it.
__@ID@_trim_breaks() {
    local partial=$1 breaks=${COMP_WORDBREAKS//[^=:]/} lead
    if [[ -z $breaks || $partial != *["$breaks"]* ]]; then
        return 0
    fi
    lead=${partial%"${partial##*["$breaks"]}"}
    COMPREPLY=("${COMPREPLY[@]#"$lead"}")
}

__@ID@_complete() {
    local cur prev words cword split REPLY
    COMPREPLY=()
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -n =: || return
    else
        __@ID@_init_words
    fi

    local program partial out last word
    local -i directive
    local -a args=() candidates=()
    __@ID@_dequote "${words[0]}"
    program=$REPLY
    if [[ $program == '~/'* ]]; then program=$HOME/${program:2}; fi
    for word in "${words[@]:1:cword-1}"; do
        __@ID@_dequote "$word"
        args+=("$REPLY")
    done
    __@ID@_dequote "$cur"
    partial=$REPLY

    __@ID@_debug "@ID@: run:$(__@ID@_bracketed "$program" @REQUEST@ "${args[@]}" "$partial")"
    out=$("$program" @REQUEST@ "${args[@]}" "$partial" 2>/dev/null)
    last=${out##*$'\n'}
    if [[ ! $last =~ ^:[0-9]+$ ]]; then
        __@ID@_debug "@ID@: no directive line: completing nothing"
        __@ID@_compopt +o default
        return
    fi
    directive=$(( 10#${last:1} ))
    out=${out%"$last"}
    while IFS= read -r word; do
        if [[ -n $word ]]; then candidates+=("$word"); fi
    done <<<"$out"
    __@ID@_debug "@ID@: directive: $directive"
    for word in "${candidates[@]}"; do
        __@ID@_debug "@ID@: candidate: $word"
    done

    if (( directive & 1 )); then
        __@ID@_debug "@ID@: error directive: completing nothing"
        __@ID@_compopt +o default
        return
    fi
    if (( directive & 2 )); then
        __@ID@_compopt -o nospace
    fi
    if (( directive & 8 )); then
        __@ID@_files "$partial" "${candidates[@]}"
    elif (( directive & 16 )); then
        __@ID@_dirs "$partial" "${candidates[0]-}"
    else
        __@ID@_values "$partial" "${candidates[@]}"
        if (( ${#COMPREPLY[@]} == 0 )); then
            if (( directive & 4 )); then
                __@ID@_debug "@ID@: no candidate matches: no file names"
                __@ID@_compopt +o default
            else
                __@ID@_debug "@ID@: no candidate matches: file names"
            fi
        fi
    fi
    __@ID@_trim_breaks "$partial"
    __@ID@_debug "@ID@: reply:$(__@ID@_bracketed "${COMPREPLY[@]}")"
}

complete -o default -F __@ID@_complete @PROGRAMS@
)SCRIPT";

}  // namespace

// `programs` supplies the command names on the script's final `complete` line, so several names
// can share one completion function. The script asks whatever program stands first on the typed
// line, not `name`, so "./build/tool" is answered by that very file. A leading "~/" is replaced by
// hand there, because the dequoting step expands nothing. The script copes with either value of
// `descriptions`: an entry without a tab gets an empty description and is listed as its bare
// value.
std::string BashCompletion(std::string_view name, const std::vector<std::string>& programs,
                           bool descriptions) {
  // The last argument says how the program names are written into the script: each one quoted for
  // a POSIX shell and separated from the next by a space. The names "tool" and "my tool" thus
  // become two words for `complete`, not three. Without the quoting, a name with a space or a
  // shell character would change the meaning of that line.
  return FillScript(BASH_TEMPLATE, name, programs, descriptions, {PosixQuote, " "});
}

// `name` is inserted as given, both as the command to run and as the name of the file to write:
// for "tool" the Linux line reads "tool completion bash > /etc/bash_completion.d/tool". The
// commands shown must keep matching the real command names, because users copy them straight into
// a shell.
std::string BashLoadingHelp(const std::string& name) {
  // Neighbouring literals are joined by the compiler before any `+` is applied, so plain text
  // lines can be added without an operator. Each `+` needs a std::string on one side, which `name`
  // provides for the first and the running result for those after it. The tab marks a line as a
  // command to type, and the blank lines come from the "\n\n" that ends each paragraph.
  return "\nGenerate the autocompletion script for the bash shell.\n\n"
         "The script needs the 'bash-completion' package; if it is missing, install it\n"
         "with the package manager of your operating system.\n\n"
         "To load the completions into the running shell:\n\n"
         "\tsource <(" + name + " completion bash)\n\n"
         "To load them into every new shell, write the script once:\n\n"
         "Linux:\n\n"
         "\t" + name + " completion bash > /etc/bash_completion.d/" + name + "\n\n"
         "MacOS:\n\n"
         "\t" + name + " completion bash > /usr/local/etc/bash_completion.d/" + name + "\n\n"
         "Start a new shell for the change to take effect.\n";
}

}  // namespace cli
