# Completion of snapdeck for fish: the commands and options that `snapdeck --help` lists, with
# their descriptions, the monitors of the running session after `screen` (snapdeck
# --list-monitors), the words an option's argument can be (--backend x11|wayland), and file
# names (also for an argument named FILE, as `edit FILE` has).

# The lists of --help as lines "KIND<TAB>NAME<TAB>ARGUMENT<TAB>DESCRIPTION", KIND c for a
# command, o for an option.
function __snapdeck_table -a program
    $program --help 2>/dev/null | awk '
        /^[A-Z][A-Za-z ]*:$/ { kind = $0 == "Commands:" ? "c" : $0 == "Options:" ? "o" : ""; next }
        kind != "" && /^  [^ ]/ {
            split(substr($0, 3), parts, /  +/)
            n = split(parts[1], label, " ")
            print kind "\t" label[1] "\t" (n > 1 ? label[2] : "") "\t" parts[2]
        }'
end

# The words that an argument such as "N|NAME|all" or "x11|wayland" can be.
function __snapdeck_argument_words -a program argument
    for word in (string split '|' -- $argument)
        if test "$word" = NAME
            $program --list-monitors 2>/dev/null
        else if string match -qr '^[a-z0-9-]+$' -- $word
            echo $word
        end
    end
end

function __snapdeck_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -l names
    set -l kinds
    set -l arguments
    set -l lines
    for line in (__snapdeck_table $program)
        set -l fields (string split \t -- $line)
        set -a kinds $fields[1]
        set -a names $fields[2]
        set -a arguments "$fields[3]"
        set -a lines "$fields[2]"\t"$fields[4]"
    end

    # Where the words before this one leave it: after an option that takes a value, at the
    # command, at the command's argument, or at the file.
    set -l command ''
    set -l position 0
    set -l pending ''
    set -l ended ''
    for word in $tokens[2..-1]
        if test -n "$pending"
            set pending ''
        else if test "$word" = -- -a -z "$ended"
            set ended 1
        else if string match -q -- '--*' $word; and test -z "$ended"
            set -l index (contains -i -- $word $names)
            if test -n "$index"; and test -n "$arguments[$index]"
                set pending $word
            end
        else if test -z "$command"
            set command $word
        else
            set position (math $position + 1)
        end
    end

    if test -n "$pending"
        __snapdeck_argument_words $program $arguments[(contains -i -- $pending $names)]
    else if string match -q -- '-*' $current; and test -z "$ended"
        for i in (seq (count $names))
            test $kinds[$i] = o; and echo $lines[$i]
        end
    else if test -z "$command"
        for i in (seq (count $names))
            test $kinds[$i] = c; and echo $lines[$i]
        end
    else if test $position -eq 0; and set -l index (contains -i -- $command $names); and test -n "$arguments[$index]"; and test "$arguments[$index]" != FILE
        __snapdeck_argument_words $program $arguments[$index]
    else
        __fish_complete_path $current
    end
end

complete -c snapdeck -f -a '(__snapdeck_complete)'
