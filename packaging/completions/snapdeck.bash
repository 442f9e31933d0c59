# Completion of snapdeck for bash: the commands and options that `snapdeck --help` lists, the
# monitors of the running session after `screen` (snapdeck --list-monitors), the words an
# option's argument can be (--backend x11|wayland), and file names (also for an argument named
# FILE, as `edit FILE` has).

# The lists of --help as lines "KIND<TAB>NAME<TAB>ARGUMENT", KIND c for a command, o for an
# option; ARGUMENT is empty where it takes none.
_snapdeck_table() {
  "$1" --help 2>/dev/null | awk '
    /^[A-Z][A-Za-z ]*:$/ { kind = $0 == "Commands:" ? "c" : $0 == "Options:" ? "o" : ""; next }
    kind != "" && /^  [^ ]/ {
      split(substr($0, 3), parts, /  +/)
      n = split(parts[1], label, " ")
      print kind "\t" label[1] "\t" (n > 1 ? label[2] : "")
    }'
}

# The words that an argument such as "N|NAME|all" or "x11|wayland" can be: its lower-case
# alternatives, and the monitors where it takes a NAME.
_snapdeck_argument_words() {
  local program=$1 argument=$2 word
  local IFS='|'
  for word in $argument; do
    case $word in
      NAME) "$program" --list-monitors 2>/dev/null ;;
      *[!a-z0-9-]*) ;;
      *) printf '%s\n' "$word" ;;
    esac
  done
}

_snapdeck() {
  local cur=${COMP_WORDS[COMP_CWORD]} program=${COMP_WORDS[0]}
  local table kind name argument
  table=$(_snapdeck_table "$program")
  local -A takes=()
  local commands=() options=()
  while IFS=$'\t' read -r kind name argument; do
    case $kind in
      c) commands+=("$name") ;;
      o) options+=("$name") ;;
      *) continue ;;
    esac
    takes[$name]=$argument
  done <<<"$table"

  # Where the words before this one leave it: after an option that takes a value, at the
  # command, at the command's argument, or at the file.
  local i word command='' position=0 pending='' ended=''
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $pending ]]; then
      pending=''
    elif [[ $word == -- && -z $ended ]]; then
      ended=1
    elif [[ $word == --* && -z $ended ]]; then
      [[ $word != *=* && -n ${takes[$word]-} ]] && pending=$word
    elif [[ -z $command ]]; then
      command=$word
    else
      ((position++))
    fi
  done

  COMPREPLY=()
  if [[ -n $pending ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_snapdeck_argument_words "$program" "${takes[$pending]}")" -- "$cur")
  elif [[ $cur == -* && -z $ended ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
  elif [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${commands[*]}" -- "$cur")
  elif [[ $position -eq 0 && -n ${takes[$command]-} && ${takes[$command]} != FILE ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_snapdeck_argument_words "$program" "${takes[$command]}")" -- "$cur")
  elif declare -F _filedir >/dev/null; then
    _filedir
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _snapdeck snapdeck
