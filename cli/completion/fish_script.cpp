/*
 * Produces the fish completion script and the help text on how to load it. FishCompletion passes
 * the template to FillScript together with the quoting and the separator that fish needs. When a
 * word is completed, the resulting script runs the program with the words typed so far, takes the
 * directive from the last line of the answer, and offers candidates, file names or nothing
 * accordingly.
 */
#include "cli/completion/script_template.h"
#include "cli/completion/scripts.h"

namespace cli {

namespace {

// A raw string, so fish's quotes and backslashes stand as they are; `)SCRIPT"` ends it and cannot
// occur inside. The directive bits are tested in order: 1 ends the work, 8 and 16 turn the
// candidates into extensions or a base directory, and just after that are candidates matched, with
// 4 and 2 deciding about file names and the space. For `--out=ab` the prefix is `--out=` and the
// value `ab`, so candidate `abc` is offered as `--out=abc`. If it is the sole match under
// directive 2, `--out=abc.` joins it to hold back the space.
constexpr std::string_view FISH_TEMPLATE = R"SCRIPT(# fish completion for @NAME@
#
@PROTOCOL@
#
# Set BASH_COMP_DEBUG_FILE to a file name to have each step appended there.

function __@ID@_debug
    if test -n "$BASH_COMP_DEBUG_FILE"
        printf '%s\n' "$argv" >>$BASH_COMP_DEBUG_FILE
    end
end

# " [a] [b]" for the arguments: shows empty words and spaces in debug lines.
function __@ID@_bracketed
    if set -q argv[1]
        printf ' [%s]' $argv
    end
end

# Whether `text` begins with `prefix`, compared as plain text.
function __@ID@_has_prefix --argument-names prefix text
    string match -qr -- '^'(string escape --style=regex -- $prefix) $text
end

# Names that begin with the word: directories (with their '/'), and the files
# with one of the extensions if any are given, every file if `all` is set.
# With `base`, the names inside that directory. Each name is printed after
# `prefix`.
function __@ID@_paths --argument-names prefix base partial all
    set -l exts $argv[5..-1]
    set -l dir
    if test -n "$base"
        set dir (string trim -r -c / -- $base)/
    end
    set -l names "$dir$partial"*
    set -l name
    for name in $names
        set -l shown (string sub -s (math (string length -- "$dir") + 1) -- $name)
        if test -d $name
            printf '%s/\n' "$prefix$shown"
        else if test -n "$all"
            printf '%s\n' "$prefix$shown"
        else
            for ext in $exts
                if string match -qr -- (string escape --style=regex -- ".$ext")'$' $name
                    printf '%s\n' "$prefix$shown"
                    break
                end
            end
        end
    end
end

# Prints the candidates for the word under the cursor, one per line, each
# "value" or "value<TAB>description".
function __@ID@_complete
    set -l words (commandline -opc)
    set -l partial (commandline -ct | string unescape)
    set -l program (string replace -r '^~/' "$HOME/" -- $words[1])
    set -l request @REQUEST@

    __@ID@_debug "@ID@: run:"(__@ID@_bracketed $program $request $words[2..-1] "$partial")
    if not type -q -- $program
        __@ID@_debug "@ID@: no such program: completing nothing"
        return
    end
    set -l lines ($program $request $words[2..-1] "$partial" 2>/dev/null)
    set -l last $lines[-1]
    if not string match -qr '^:[0-9]+$' -- "$last"
        __@ID@_debug "@ID@: no directive line: completing nothing"
        return
    end
    set -l directive (string sub -s 2 -- $last)
    set -e lines[-1]
    set -l candidates
    for line in $lines
        if test -n "$line"
            set -a candidates $line
        end
    end
    __@ID@_debug "@ID@: directive: $directive"
    for line in $candidates
        __@ID@_debug "@ID@: candidate: $line"
    end

    if test (math "bitand($directive, 1)") -ne 0
        __@ID@_debug "@ID@: error directive: completing nothing"
        return
    end
    # For --flag=value the program completes the part after '=', and file
    # and directory names are completed there too.
    set -l prefix
    if string match -q -- '-*=*' "$partial"
        set prefix (string split -m 1 = -- "$partial")[1]=
    end
    set -l value (string sub -s (math (string length -- "$prefix") + 1) -- "$partial")

    if test (math "bitand($directive, 8)") -ne 0
        set -l exts (string replace -r '^\.' '' -- $candidates)
        __@ID@_debug "@ID@: file names with extensions:"(__@ID@_bracketed $exts)
        __@ID@_paths "$prefix" '' "$value" '' $exts
        return
    end
    if test (math "bitand($directive, 16)") -ne 0
        __@ID@_debug "@ID@: directories in [$candidates[1]]"
        __@ID@_paths "$prefix" "$candidates[1]" "$value" ''
        return
    end

    set -l found
    for line in $candidates
        if __@ID@_has_prefix "$partial" "$prefix$line"
            set -a found "$prefix$line"
        end
    end
    if not set -q found[1]
        if test (math "bitand($directive, 4)") -ne 0
            __@ID@_debug "@ID@: no candidate matches: no file names"
            return
        end
        __@ID@_debug "@ID@: no candidate matches: file names"
        __@ID@_paths "$prefix" '' "$value" all
        return
    end
    # fish puts a space after a lone completion unless it ends in one of
    # / = @ : . , - . With a second candidate it inserts only the part they
    # share, and no space.
    if test (math "bitand($directive, 2)") -ne 0; and not set -q found[2]
        set -l value (string replace -r '\t.*' '' -- $found[1])
        if not string match -qr -- '[/=@:.,-]$' $value
            set -a found "$value."
        end
    end
    printf '%s\n' $found
end

for program in @PROGRAMS@
    complete -c $program -e
    complete -c $program -f -a '(__@ID@_complete)'
end
)SCRIPT";

}  // namespace

// `programs` feeds the loop at the end of the script, which erases a name's existing completions
// before registering its own, so loading the script again leaves one registration. `descriptions`
// selects the request name; the script handles lines with and without a tab alike.
std::string FishCompletion(std::string_view name, const std::vector<std::string>& programs,
                           bool descriptions) {
  // The separator suits the place where @PROGRAMS@ stands: `for program in` takes its items as
  // words with spaces between them, and FishQuote is there to keep each name a single word.
  return FillScript(FISH_TEMPLATE, name, programs, descriptions, {FishQuote, " "});
}

// The name appears in both commands and in the file name. For `demo` the path ends in
// `completions/demo.fish`, and fish finds completions for a command by such a file name.
std::string FishLoadingHelp(const std::string& name) {
  // Adjacent literals are merged before `+` applies, so each `+` has a std::string on one side. A
  // `+` between two bare literals would not compile.
  return "\nGenerate the autocompletion script for the fish shell.\n\n"
         "To load the completions into the running shell:\n\n"
         "\t" + name + " completion fish | source\n\n"
         "To load them into every new shell, write the script once:\n\n"
         "\t" + name + " completion fish > ~/.config/fish/completions/" + name + ".fish\n\n"
         "Start a new shell for the change to take effect.\n";
}

}  // namespace cli
