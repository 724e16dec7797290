# bash completion for trelvani-cli: its commands, their options, the fields
# of --settings, port names from `trelvani-cli ports`, scripts, the files to
# send and folders.

# The values of the --settings field being typed (BAUD,BITS,PARITY,STOP,FLOW),
# each after the fields already given.
_trelvani_cli_settings() {
    local cur=$1 given="" field
    case $cur in
        *,*) given=${cur%,*}, ;;
    esac
    local commas=${given//[^,]/}
    case ${#commas} in
        0) field="1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600" ;;
        1) field="5 6 7 8" ;;
        2) field="N O E M S" ;;
        3) field="1 1.5 2" ;;
        4) field="none rtscts xonxoff" ;;
        *) return ;;
    esac
    local value
    for value in $field; do
        [[ $given$value == "$cur"* ]] && COMPREPLY+=("$given$value")
    done
    # A field before the last wants the next one after it.
    [[ ${#commas} -lt 4 && ${#COMPREPLY[@]} -eq 1 ]] && compopt -o nospace
}

# The ports this machine has, as the program itself lists them, and the forms
# of a port on the network.
_trelvani_cli_ports() {
    local cur=$1 program=$2 ports
    ports=$("$program" ports 2>/dev/null | cut -f1)
    COMPREPLY=($(compgen -W "$ports rfc2217:// tcp://" -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *:// ]] && compopt -o nospace
}

_trelvani_cli() {
    local cur prev words cword split
    _init_completion -s -n : || return

    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            compile | run | ports | send | receive) command=$word && break ;;
        esac
    done

    case $prev in
        --port)
            _trelvani_cli_ports "$cur" "${words[0]}"
            __ltrim_colon_completions "$cur"
            return
            ;;
        --settings)
            _trelvani_cli_settings "$cur"
            return
            ;;
        --log-dir)
            _filedir -d
            return
            ;;
        --cod | --err | --mon | --junit)
            _filedir
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W "sjis utf8" -- "$cur"))
            return
            ;;
        --line-end)
            COMPREPLY=($(compgen -W "none cr lf crlf" -- "$cur"))
            return
            ;;
        --timeout | --wait-port | --line-gap | --char-delay | --line-delay)
            return
            ;;
        --dtr)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --protocol)
            local protocols="xmodem ymodem"
            [[ $command == send ]] && protocols="raw xmodem xmodem-1k ymodem"
            COMPREPLY=($(compgen -W "$protocols" -- "$cur"))
            return
            ;;
    esac
    $split && return

    local options
    case $command in
        "")
            COMPREPLY=($(compgen -W "compile run ports send receive --help --version" -- "$cur"))
            return
            ;;
        compile) options="--cod --err --help" ;;
        run) options="--port --settings --log-dir --timeout --strict --reconnect --wait-port --dtr
                      --timestamps --line-gap --mon --cod --err --help
                      --console --encoding --line-end --raw --char-delay --line-delay --junit" ;;
        ports) options="--help" ;;
        send | receive) options="--port --settings --timeout --protocol --help" ;;
    esac
    if [[ $cur == -* || $command == ports ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        send) _filedir ;;
        receive) _filedir -d ;;
        *) _filedir '@(scr|txt)' ;;
    esac
}

complete -F _trelvani_cli trelvani-cli
