# Presses TAB in PowerShell for a list of cases in one process (PowerShell
# starts slowly): for each case it loads a completion script, sets up the
# stand-in for the tool, and runs PowerShell's own completion engine
# (TabExpansion2) at the end of the line, as the shell does for TAB.
#   pwsh -NoProfile -NonInteractive -File tab_expansion.ps1 CASES OUT [FROM-TOOL]
# CASES has one case a line, fields separated by TABs:
#   script  directory  directive  candidates  line
# script names OUT/script.ps1, or with FROM-TOOL set, "desc" or "nodesc":
# what `tov_privileged_cmd completion powershell` (with --no-descriptions for
# nodesc) prints, loaded as its help says: through Out-String into
# Invoke-Expression. directive and candidates are what the stand-in prints
# (candidates with \t and \n for TAB and line break); an empty directive
# leaves the stand-in's variables unset. For case N it writes:
#   OUT/N.offered  one match a line: [completion text], then a TAB and the
#                  tool tip for a value whose tool tip is a description
#   OUT/N.line     the line with the first match put in place of the word
#                  that it replaces, as TAB leaves it
#   OUT/N.errors   errors PowerShell recorded while completing
#   OUT/N.calls    the stand-in's log; OUT/N.debug, the script's debug lines
param([string]$Cases, [string]$Out, [string]$FromTool)

$ErrorActionPreference = 'Continue'
# The text of each script, read once.
$scripts = @{}
function Get-Script([string]$Name) {
    if (-not $scripts.ContainsKey($Name)) {
        if ($FromTool) {
            $extra = @()
            if ($Name -eq 'nodesc') { $extra = @('--no-descriptions') }
            $scripts[$Name] = tov_privileged_cmd completion powershell @extra 2>$null | Out-String
        } else {
            $scripts[$Name] = Get-Content -Raw -LiteralPath (Join-Path $Out "$Name.ps1")
        }
    }
    $scripts[$Name]
}

$n = 0
foreach ($case in Get-Content -LiteralPath $Cases) {
    $n++
    $script, $directory, $directive, $candidates, $line = $case -split "`t", 5
    Get-Script $script | Invoke-Expression
    if ($directive) {
        $env:STANDIN_DIRECTIVE = $directive
        $env:STANDIN_CANDIDATES = $candidates -replace '\\t', "`t" -replace '\\n', "`n"
    } else {
        Remove-Item env:STANDIN_DIRECTIVE, env:STANDIN_CANDIDATES -ErrorAction Ignore
    }
    $env:STANDIN_LOG = Join-Path $Out "$n.calls"
    $env:BASH_COMP_DEBUG_FILE = Join-Path $Out "$n.debug"
    Set-Content -LiteralPath $env:STANDIN_LOG -Value $null
    Set-Location -LiteralPath $directory
    $Error.Clear()

    $result = TabExpansion2 -inputScript $line -cursorColumn $line.Length

    $offered = foreach ($match in $result.CompletionMatches) {
        $text = "[$($match.CompletionText)]"
        if ($match.ResultType -eq 'ParameterValue' -and $match.ToolTip -ne $match.ListItemText) {
            $text += "`t" + $match.ToolTip
        }
        $text
    }
    Set-Content -LiteralPath (Join-Path $Out "$n.offered") -Value $offered
    $after = $line
    if ($result.CompletionMatches.Count -gt 0) {
        $after = $line.Remove($result.ReplacementIndex, $result.ReplacementLength).Insert(
            $result.ReplacementIndex, $result.CompletionMatches[0].CompletionText)
    }
    Set-Content -LiteralPath (Join-Path $Out "$n.line") -Value $after -NoNewline
    Set-Content -LiteralPath (Join-Path $Out "$n.errors") -Value ($Error | ForEach-Object { "$_" })
}
