# What the commands in tools/ share; they source it from the top of the checkout.

# The number of parallel jobs for builds and test runs: DAPPLEORB_JOBS, or one per core.
parallel_jobs() {
    local jobs=${DAPPLEORB_JOBS:-$(nproc)}
    if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "DAPPLEORB_JOBS must be a whole number from 1 up, not '$jobs'" >&2
        return 2
    fi
    echo "$jobs"
}

# How long the X server and the window manager may take to come up, in tenths of a second.
x_start_limit=200
x_server_pids=()

# Starts Xvfb on a display that it finds free itself, and the openbox window manager on it;
# exports DISPLAY once the window manager answers, and stops both when the calling script ends
# (this sets its EXIT trap). Fails, saying which, when either does not come up in time.
start_x_server() {
    local ready
    ready=$(mktemp)
    # Xvfb writes the number of its display to descriptor 3 once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    x_server_pids+=($!)
    trap stop_x_server EXIT
    local display="" attempt
    for ((attempt = 0; attempt < x_start_limit; attempt++)); do
        display=$(cat "$ready")
        [ -n "$display" ] && break
        if ! kill -0 "${x_server_pids[0]}" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    rm -f "$ready"
    if ! [[ $display =~ ^[0-9]+$ ]]; then
        if kill -0 "${x_server_pids[0]}" 2>/dev/null; then
            echo "Xvfb named no display within $((x_start_limit / 10)) s" >&2
        else
            echo "Xvfb ended before it named a display" >&2
        fi
        return 1
    fi
    export DISPLAY=:$display
    openbox >/dev/null 2>&1 &
    x_server_pids+=($!)
    for ((attempt = 0; attempt < x_start_limit; attempt++)); do
        wmctrl -m >/dev/null 2>&1 && return 0
        if ! kill -0 "${x_server_pids[1]}" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if kill -0 "${x_server_pids[1]}" 2>/dev/null; then
        echo "openbox did not answer wmctrl -m on $DISPLAY within $((x_start_limit / 10)) s" >&2
    else
        echo "openbox ended before it answered wmctrl -m on $DISPLAY" >&2
    fi
    return 1
}

# The window manager first, then the X server it runs on.
stop_x_server() {
    local index
    for ((index = ${#x_server_pids[@]} - 1; index >= 0; index--)); do
        kill "${x_server_pids[index]}" 2>/dev/null || true
        wait "${x_server_pids[index]}" 2>/dev/null || true
    done
    x_server_pids=()
}

# Installs the web page's test driver (playwright-core, exactly as tests/web/package-lock.json
# locks it; no browser download) into DIR/node_modules, with the browser and Node.js it drives
# from Debian's packages, and prints that node_modules folder.
install_web_test_modules() {
    local modules=$1
    tools/ensure-packages.sh chromium nodejs >&2
    # Where Node.js comes with its own npm, Debian's npm package would conflict with it.
    command -v npm >/dev/null || tools/ensure-packages.sh npm >&2
    mkdir -p "$modules"
    cp tests/web/package.json tests/web/package-lock.json "$modules/"
    (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm_config_cache="$PWD/.npm-cache" \
        npm ci --no-audit --no-fund --loglevel=error >&2)
    echo "$(cd "$modules" && pwd)/node_modules"
}
