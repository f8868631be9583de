# Sourced by the screenshot scripts: start_xvfb FOLDER starts a private X server (Xvfb), sets
# xvfb_pid and exports DISPLAY; FOLDER keeps its log.
start_xvfb() {
    local folder=$1 fd display
    # -displayfd: the server picks a free display and tells us its number.
    exec {fd}>"$folder/display"
    Xvfb -displayfd "$fd" -nolisten tcp -screen 0 1024x768x24 >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec {fd}>&-
    for _ in $(seq 100); do
        [ -s "$folder/display" ] && break
        sleep 0.1
    done
    display=":$(tr -d '\n' <"$folder/display")"
    [ "$display" != ":" ] || { cat "$folder/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=$display
}
