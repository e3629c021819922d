#!/usr/bin/env zsh
# Types a line into a real interactive shell on a pseudo-terminal, presses the
# given keys (TAB for completion), and reports what the line then holds and
# what the shell showed on the screen.
#
#   zsh pty_complete.zsh bash|zsh|fish SETUP-FILE KEYS
#
# SETUP-FILE is shell code for that shell, run at start-up (it loads the
# completion script). KEYS is printed with print's escapes (\t is TAB).
# Output: a line "BUFFER:" + the edit line after the keys, then "SCREEN:" and
# the terminal output produced by the keys, escape sequences removed.
emulate -L zsh
setopt extended_glob
zmodload zsh/zpty || exit 2
zmodload zsh/datetime || exit 2

kind=$1 setup=$2 keys=$3
work=$(mktemp -d) || exit 2
trap 'zpty -d sh 2>/dev/null; rm -rf -- $work' EXIT
buffer=$work/buffer
marker='@@LINE-DUMPED@@'

case $kind in
  (bash)
    cat > $work/rc <<RC
. ${(qq)setup}
PS1='READY> '
bind 'set bell-style none'
__pty_dump() { printf '%s' "\$READLINE_LINE" > ${(qq)buffer}; printf '\n%s\n' ${(qq)marker}; }
bind -x '"\C-x\C-d": __pty_dump'
RC
    cmd="HISTFILE=/dev/null exec bash --noprofile --rcfile ${(q)work}/rc -i"
    ;;
  (zsh)
    cat > $work/.zshrc <<RC
. ${(qq)setup}
PS1='READY> '
unsetopt beep
__pty_dump() { print -rn -- "\$BUFFER" > ${(qq)buffer}; zle -M ${(qq)marker}; }
zle -N __pty_dump
bindkey '^X^D' __pty_dump
RC
    cmd="ZDOTDIR=${(q)work} exec zsh -d -i"
    ;;
  (fish)
    cat > $work/rc.fish <<RC
set -g fish_greeting
function fish_prompt; printf 'READY> '; end
source ${(qq)setup}
function __pty_dump; commandline | string collect > ${(qq)buffer}; printf '\n%s\n' ${(qq)marker}; end
bind \cx\cd __pty_dump
RC
    cmd="XDG_CONFIG_HOME=${(q)work}/config XDG_DATA_HOME=${(q)work}/data exec fish -N -i -C 'source ${work}/rc.fish'"
    ;;
  (*) print -u2 "unknown shell: $kind"; exit 2 ;;
esac

# Reads the terminal until `pattern` shows up in what was read since the
# last call, or `limit` seconds pass. The text read is left in $screen.
screen=
read_until() {
  local pattern=$1 limit=$2 chunk
  local deadline=$(( EPOCHREALTIME + limit ))
  screen=
  while (( EPOCHREALTIME < deadline )); do
    if zpty -rt sh chunk 2>/dev/null; then
      screen+=$chunk
      [[ $screen == *${~pattern}* ]] && return 0
    else
      sleep 0.01
    fi
  done
  return 1
}

# Reads until nothing new arrives for `quiet` seconds (the shell has finished
# reacting to the keys), within `limit` seconds.
read_quiet() {
  local quiet=$1 limit=$2 chunk
  local deadline=$(( EPOCHREALTIME + limit ))
  local last=$EPOCHREALTIME
  while (( EPOCHREALTIME < deadline )); do
    if zpty -rt sh chunk 2>/dev/null; then
      screen+=$chunk
      last=$EPOCHREALTIME
    else
      (( EPOCHREALTIME - last >= quiet )) && return 0
      sleep 0.01
    fi
  done
  return 1
}

strip() {
  # Drops escape sequences and carriage returns so the text can be searched.
  local text=${1//$'\r'/}
  text=${text//$'\e'\[[0-9;?]#[A-Za-z]/}
  text=${text//$'\e'\][^$'\a']#$'\a'/}
  text=${text//$'\e'[\(\)][A-Za-z0-9]/}
  text=${text//$'\e'[=>78]/}
  print -r -- ${text//[$'\a\b']/}
}

zpty sh "stty rows 50 cols 200 2>/dev/null; TERM=xterm PATH=${(q)PATH} $cmd" || exit 2
if ! read_until 'READY> ' 10; then
  print -r -- "shell did not start; it showed:"
  strip "$screen"
  exit 1
fi
# Let the shell finish drawing its prompt before typing.
read_quiet 0.1 5
zpty -w -n sh "${(g::)keys}"
read_quiet 0.3 10
typed=$screen
zpty -w -n sh $'\C-x\C-d'
if ! read_until $marker 10 || [[ ! -f $buffer ]]; then
  print -r -- "no line dump after the keys; the shell showed:"
  strip "$typed$screen"
  exit 1
fi
print -r -- "BUFFER:$(<$buffer)"
print -r -- "SCREEN:"
strip "$typed${screen%%$marker*}"
