/*
 * Produces the PowerShell completion script and the help text on how to load it.
 * PowerShellCompletion passes the template to FillScript together with PowerShell's quoting and
 * list separator. The script registers one block for the given program names. On each completion
 * that block rebuilds the typed words from the parsed command, runs the program with the request,
 * reads the directive from the last line, and returns completion results built from candidates or
 * file names.
 */
#include "cli/completion/script_template.h"
#include "cli/completion/scripts.h"

namespace cli {

namespace {

// Bits are tested in the order 1, 8, 16, and matching with 4 and 2 comes last, since 8 and 16 give
// the candidates another meaning. For `--out=src/ma` the prefix is `--out=` and the value
// `src/ma`; Get-PathCompletion splits that into `src/` and `ma`, so `main.c` comes back as
// `--out=src/main.c`. Format-Word turns `it's` into `'it''s'`, and the space after a lone match is
// added behind the closing quote. Names are compared with an ordinal StartsWith because
// PowerShell's -like ignores case and reads wildcards.
constexpr std::string_view POWERSHELL_TEMPLATE = R"SCRIPT(# powershell completion for @NAME@
#
@PROTOCOL@
#
# Set $env:BASH_COMP_DEBUG_FILE to a file name to have each step appended there.

Register-ArgumentCompleter -Native -CommandName @PROGRAMS@ -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    function Write-CompletionDebug([string]$Message) {
        if ($env:BASH_COMP_DEBUG_FILE) {
            try {
                $file = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($env:BASH_COMP_DEBUG_FILE)
                [System.IO.File]::AppendAllText($file, "@ID@: $Message`n")
            } catch {
            }
        }
    }

    # " [a] [b]" for the words: shows empty words and spaces in debug lines.
    function Format-Bracketed([string[]]$Words) {
        -join ($Words | ForEach-Object { " [$_]" })
    }

    # A completion text that PowerShell reads back as the same single word.
    function Format-Word([string]$Text) {
        if ($Text -match '[\s''"`$;,(){}|&<>@#]') {
            return "'" + ($Text -replace "'", "''") + "'"
        }
        return $Text
    }

    # Names that begin with the word: directories, and the files with one of
    # the extensions ($null: every file) unless only directories are wanted.
    # With a base directory, the names inside it. Each completion text starts
    # with the prefix.
    function Get-PathCompletion([string]$Prefix, [string]$Partial, [string]$Base, [bool]$DirectoriesOnly, [string[]]$Extensions) {
        $slash = $Partial.LastIndexOfAny([char[]]'/\')
        $head = $Partial.Substring(0, $slash + 1)
        $tail = $Partial.Substring($slash + 1)
        $where = '.'
        if ($Base -and $head) { $where = Join-Path $Base $head }
        elseif ($Base) { $where = $Base }
        elseif ($head) { $where = $head }
        Get-ChildItem -LiteralPath $where -Force:($tail.StartsWith('.')) -ErrorAction SilentlyContinue |
            Where-Object { $_.Name.StartsWith($tail, [System.StringComparison]::Ordinal) } |
            Where-Object {
                $_.PSIsContainer -or (-not $DirectoriesOnly -and
                    ($null -eq $Extensions -or $Extensions -contains $_.Extension.TrimStart('.')))
            } |
            ForEach-Object {
                if ($_.PSIsContainer) {
                    [System.Management.Automation.CompletionResult]::new(
                        (Format-Word ($Prefix + $head + $_.Name + '/')), $_.Name, 'ProviderContainer', $_.FullName)
                } else {
                    [System.Management.Automation.CompletionResult]::new(
                        (Format-Word ($Prefix + $head + $_.Name)), $_.Name, 'ProviderItem', $_.FullName)
                }
            }
    }

    # What offers nothing. A completer that returns nothing gets PowerShell's
    # file names, and an empty completion text is an error, so this is the
    # word as typed (TAB leaves the line as it is) or, for an empty word, a
    # blank.
    function Get-NoCompletion([string]$Word) {
        if (-not $Word) { $Word = ' ' }
        [System.Management.Automation.CompletionResult]::new($Word, $Word, 'Text', $Word)
    }

    # The words before the cursor as PowerShell parsed them (the first names
    # the program), and the word under the cursor, quotes removed.
    $words = @()
    foreach ($element in $commandAst.CommandElements) {
        if ($element.Extent.EndOffset -ge $cursorPosition) { break }
        if ($element -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            $words += $element.Value
        } else {
            $words += $element.Extent.Text
        }
    }
    $partial = "$wordToComplete"
    if ($partial -match '^([''"])(.*?)\1?$') { $partial = $Matches[2] }

    $program = $words[0]
    $arguments = @($words | Select-Object -Skip 1) + @($partial)
    # Before PowerShell 7.3 (and in its Legacy mode) an empty argument is
    # dropped on its way to a native program unless written as "".
    $passesEmpty = (Test-Path variable:PSNativeCommandArgumentPassing) -and
        $PSNativeCommandArgumentPassing -ne 'Legacy'
    if (-not $passesEmpty) {
        $arguments = @($arguments | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }
    Write-CompletionDebug ("run:" + (Format-Bracketed (@($program, '@REQUEST@') + $arguments)))
    $out = @(& $program '@REQUEST@' @arguments 2>$null)

    if ($out.Count -eq 0 -or $out[-1] -notmatch '^:[0-9]+$') {
        Write-CompletionDebug 'no directive line: completing nothing'
        return Get-NoCompletion $wordToComplete
    }
    $directive = [int64]$out[-1].Substring(1)
    $candidates = @($out | Select-Object -SkipLast 1 | Where-Object { $_ -ne '' })
    Write-CompletionDebug "directive: $directive"
    foreach ($line in $candidates) { Write-CompletionDebug "candidate: $line" }

    if ($directive -band 1) {
        Write-CompletionDebug 'error directive: completing nothing'
        return Get-NoCompletion $wordToComplete
    }

    # For --flag=value the program completes the part after '=', and file
    # and directory names are completed there too.
    $prefix = ''
    if ($partial -match '^(-[^=]*=)') { $prefix = $Matches[1] }
    $flagValue = $partial.Substring($prefix.Length)

    if ($directive -band 8) {
        $extensions = @($candidates | ForEach-Object { $_.TrimStart('.') })
        Write-CompletionDebug ("file names with extensions:" + (Format-Bracketed $extensions))
        $results = @(Get-PathCompletion $prefix $flagValue '' $false $extensions)
        if ($results.Count -eq 0) { return Get-NoCompletion $wordToComplete }
        return $results
    }
    if ($directive -band 16) {
        $base = ''
        if ($candidates.Count -gt 0) { $base = $candidates[0] }
        Write-CompletionDebug "directories in [$base]"
        $results = @(Get-PathCompletion $prefix $flagValue $base $true @())
        if ($results.Count -eq 0) { return Get-NoCompletion $wordToComplete }
        return $results
    }

    $found = @(foreach ($line in $candidates) {
        $value, $description = $line -split "`t", 2
        $value = $prefix + $value
        if ($value.StartsWith($partial, [System.StringComparison]::Ordinal)) {
            [pscustomobject]@{ Value = $value; Description = "$description" }
        }
    })
    if ($found.Count -eq 0) {
        if ($directive -band 4) {
            Write-CompletionDebug 'no candidate matches: no file names'
            return Get-NoCompletion $wordToComplete
        }
        Write-CompletionDebug 'no candidate matches: file names'
        # PowerShell's own file names would take the whole word for a name.
        if ($prefix) {
            $results = @(Get-PathCompletion $prefix $flagValue '' $false $null)
            if ($results.Count -eq 0) { return Get-NoCompletion $wordToComplete }
            return $results
        }
        return
    }
    # A lone match is followed by a space, as the other shells do, unless
    # the program asked for none.
    $space = ''
    if ($found.Count -eq 1 -and -not ($directive -band 2)) { $space = ' ' }
    foreach ($candidate in $found) {
        $tip = $candidate.Value
        if ($candidate.Description) { $tip = $candidate.Description }
        [System.Management.Automation.CompletionResult]::new(
            (Format-Word $candidate.Value) + $space, $candidate.Value, 'ParameterValue', $tip)
    }
}
)SCRIPT";

}  // namespace

// `programs` becomes the -CommandName list, so one block serves several names. The block then runs
// the first word of the typed command, not `name`, so a program called by its path is asked
// through that same path. `descriptions` selects the request name. A candidate without a
// description still works, because the script then shows the value itself as the tooltip.
std::string PowerShellCompletion(std::string_view name, const std::vector<std::string>& programs,
                                 bool descriptions) {
  // -CommandName takes an array, which PowerShell writes as items separated by commas, so two
  // program names become two quoted strings with `, ` between them. The bare space used for fish
  // would end the argument after the first name.
  return FillScript(POWERSHELL_TEMPLATE, name, programs, descriptions, {PowerShellQuote, ", "});
}

// The command pipes through Out-String because PowerShell passes on a program's output line by
// line. Invoke-Expression would then evaluate each line separately and fail on the block, which
// spans many lines; Out-String joins them into one string first.
std::string PowerShellLoadingHelp(const std::string& name) {
  // Opens and closes with a line break like the fish text, but names no file: the profile's place
  // differs between systems and hosts, and PowerShell keeps it in `$PROFILE`. `name` goes into the
  // command as it is, without quoting.
  return "\nGenerate the autocompletion script for powershell.\n\n"
         "To load the completions into the running shell:\n\n"
         "\t" + name + " completion powershell | Out-String | Invoke-Expression\n\n"
         "To load them into every new shell, add the output of the command above\n"
         "to your powershell profile.\n";
}

}  // namespace cli
