# The X server of the window tests and the window benchmarks, for a bash script to source:
#   . tests/support/xvfb.sh
#   xvfb_start [SCREEN] || ...   # SCREEN: default 1280x1024x24; exports DISPLAY, sets xvfb_pid
#   xvfb_stop                    # stops it by its pid and waits for it; also done on exit
# Xvfb picks a display number that no other server uses and writes it down (-displayfd) once it
# takes connections, so several servers run at once and nothing needs to probe one. It does not
# reset when its last client leaves (-noreset): a client that connects and leaves while the show
# is still starting (a search for its window) would otherwise turn the show's own connection away.
# xvfb_start puts xvfb_stop in front of the script's EXIT trap; a script that sets its EXIT trap
# after xvfb_start names xvfb_stop in it.

xvfb_pid=""

xvfb_start() {
    xvfb_stop
    local number_file number=""
    number_file=$(mktemp "${TMPDIR:-/tmp}/lumo-xvfb-XXXXXX") || return 1
    Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        number=$(head -1 "$number_file")
        [ -n "$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    if [ -z "$number" ]; then
        xvfb_stop
        return 1
    fi
    export DISPLAY=":$number"
    local trap_now
    trap_now=$(trap -p EXIT)
    case $trap_now in
        *xvfb_stop*) ;;
        "") trap xvfb_stop EXIT ;;
        *)
            # trap_now reads: trap -- 'COMMAND' EXIT
            eval "set -- ${trap_now#trap -- }"
            # shellcheck disable=SC2064
            trap "xvfb_stop; $1" EXIT
            ;;
    esac
}

xvfb_stop() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}
