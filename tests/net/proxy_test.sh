#!/usr/bin/env bash
# The proxy as the desktop has it, for inkwarden-tool fetch: the environment's variables and
# no_proxy, GNOME's settings (held in a keyfile under the test's folder) with ignore-hosts and
# a user name and password, KDE's kioslaverc under the test's folder, a PAC file served on
# loopback whose list is tried in order, and the causes that name the proxy. Two tinyproxy
# instances on loopback, one of them asking for a sign-in; nginx serves the file and the PAC
# file and logs the Via header that a proxy adds.
# usage: proxy_test.sh TOOL
set -u
source "$(dirname "${BASH_SOURCE[0]}")/nginx_common.sh"
tool=$1
work=$(mktemp -d /tmp/iw-proxy-test.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail=0
for program in tinyproxy dbus-run-session; do
    command -v "$program" >/dev/null || { echo "SKIP: $program is missing"; exit 77; }
done

# The server, the proxies, and a port where nothing listens.
mkdir -p "$work/html" "$work/tmp" "$work/config/glib-2.0/settings"
head -c 200000 /dev/urandom >"$work/html/file.bin"
web=$(free_port) open_proxy=$(free_port) auth_proxy=$(free_port) closed=$(free_port)
cat >"$work/nginx.conf" <<CONF
$(nginx_head "$work" warn)
http {
  log_format via '\$uri [\$http_via]';
  access_log $work/access.log via;
$(nginx_temp_paths "$work")
  server { listen 127.0.0.1:$web; root $work/html; }
}
CONF
timeout 170 /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
pids+=($!)
start_proxy() { # start_proxy PORT NAME [BasicAuth line]
    printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n%s\n' \
        "$1" "${3:-}" >"$work/$2.conf"
    timeout 170 tinyproxy -d -c "$work/$2.conf" >"$work/$2.log" 2>&1 &
    pids+=($!)
}
start_proxy "$open_proxy" open
start_proxy "$auth_proxy" auth "BasicAuth alice s3cret-pw"
digest_proxy=$(free_port)
timeout 170 python3 "$(dirname "$0")/digest_proxy.py" "$digest_proxy" alice s3cret-pw >"$work/digest.log" 2>&1 &
pids+=($!)
for port in "$web" "$open_proxy" "$auth_proxy" "$digest_proxy"; do
    for _ in $(seq 50); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
        sleep 0.1
    done
done
url="http://127.0.0.1:$web/file.bin"

sanitizers=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
    [[ -n "${!name:-}" ]] && sanitizers+=("$name=${!name}")
done

# One fetch in a clean environment plus the given variables; run VIA EXPECTED.
run() { # run DESCRIPTION VIA(yes|no) EXPECTED_STDERR [VAR=VALUE...] [-- TOOL_OPTIONS...]
    local what=$1 via=$2 expected=$3; shift 3
    local vars=() options=()
    while [[ $# -gt 0 && $1 != -- ]]; do vars+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift && options=("$@")
    rm -f "$work/out.bin"
    : >"$work/access.log"
    # The sanitizers' settings (suppressions among them) survive the clean environment.
    env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" "${sanitizers[@]}" "${vars[@]}" \
        timeout 60 dbus-run-session -- "$tool" fetch "${options[@]}" "$url" "$work/out.bin" \
        >"$work/stdout" 2>"$work/stderr"
    local code=$?
    grep -v '^dbus-daemon' "$work/stderr" >"$work/said"
    if [[ -z $expected ]]; then
        if [[ $code != 0 ]] || ! cmp -s "$work/out.bin" "$work/html/file.bin"; then
            echo "FAILED: $what (exit $code): $(cat "$work/said")"; fail=1; return
        fi
        local proxied=no
        grep -q 'file.bin \[[^-]' "$work/access.log" && proxied=yes
        [[ $proxied == "$via" ]] || { echo "FAILED: $what: through a proxy: $proxied"; fail=1; }
    elif [[ $code == 0 ]] || ! grep -qF -- "$expected" "$work/said"; then
        echo "FAILED: $what (exit $code): expected '$expected', got: $(cat "$work/said")"; fail=1
    fi
    # The password never reaches any output.
    if grep -q 's3cret-pw' "$work/stdout" "$work/said"; then
        echo "FAILED: $what: the password was printed"; fail=1
    fi
}
gnome() { # gnome KEYFILE_LINES...: GNOME's settings as the desktop stores them
    printf '%s\n' "$@" >"$work/config/glib-2.0/settings/keyfile"
}
GNOME=(XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile)

# No desktop settings and no variables: direct, as ever.
run "no settings" no ""
# The environment's variables, and no_proxy.
run "http_proxy" yes "" http_proxy="http://127.0.0.1:$open_proxy"
run "no_proxy" no "" http_proxy="http://127.0.0.1:$open_proxy" no_proxy=127.0.0.1
run "a refused proxy is named" no "the proxy 127.0.0.1:$closed refused the connection" \
    http_proxy="http://127.0.0.1:$closed"

# GNOME's manual settings, ignore-hosts, and a proxy that refuses.
gnome "[system/proxy]" "mode='manual'" "ignore-hosts=['localhost']" \
    "[system/proxy/http]" "host='127.0.0.1'" "port=$open_proxy"
run "GNOME manual" yes "" "${GNOME[@]}"
gnome "[system/proxy]" "mode='manual'" "ignore-hosts=['127.0.0.0/8']" \
    "[system/proxy/http]" "host='127.0.0.1'" "port=$open_proxy"
run "GNOME ignore-hosts" no "" "${GNOME[@]}"
gnome "[system/proxy]" "mode='none'"
run "GNOME mode none outweighs the environment" no "" "${GNOME[@]}" \
    http_proxy="http://127.0.0.1:$closed"

# A proxy that asks for a sign-in: from the settings, from the command line, or not at all.
gnome "[system/proxy]" "mode='manual'" "ignore-hosts=['localhost']" \
    "[system/proxy/http]" "host='127.0.0.1'" "port=$auth_proxy"
run "no credentials" no "the proxy 127.0.0.1:$auth_proxy asks for a user name and password" \
    "${GNOME[@]}"
run "user:password in the proxy's address" yes "" \
    http_proxy="http://alice:s3cret-pw@127.0.0.1:$auth_proxy" -- --verbose
run "--proxy-user with INKWARDEN_PROXY_PASSWORD" yes "" "${GNOME[@]}" \
    INKWARDEN_PROXY_PASSWORD=s3cret-pw -- --proxy-user alice --verbose
gnome "[system/proxy]" "mode='manual'" "ignore-hosts=['localhost']" \
    "[system/proxy/http]" "host='127.0.0.1'" "port=$auth_proxy" "use-authentication=true" \
    "authentication-user='alice'" "authentication-password='s3cret-pw'"
run "GNOME's credentials" yes "" "${GNOME[@]}" -- --verbose

# Digest: the library answers the proxy's challenge with the credentials given.
run "Digest with --proxy-user" yes "" http_proxy="http://127.0.0.1:$digest_proxy" \
    INKWARDEN_PROXY_PASSWORD=s3cret-pw -- --proxy-user alice
run "Digest with a wrong password" no \
    "the proxy 127.0.0.1:$digest_proxy asks for a user name and password" \
    http_proxy="http://127.0.0.1:$digest_proxy" INKWARDEN_PROXY_PASSWORD=wrong -- --proxy-user alice

# --proxy-user without INKWARDEN_PROXY_PASSWORD: the password is read from the terminal, not
# shown there, and signs in.
rm -f "$work/out.bin"
: >"$work/access.log"
env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" "${sanitizers[@]}" \
    http_proxy="http://127.0.0.1:$digest_proxy" timeout 60 dbus-run-session -- python3 - \
    "$tool" "$url" "$work/out.bin" >"$work/terminal" 2>&1 <<'PY'
import os, pty, sys
tool, url, out = sys.argv[1:4]
pid, terminal = pty.fork()
if pid == 0:
    os.execv(tool, [tool, "fetch", "--proxy-user", "alice", url, out])
seen = b""
def read_some():
    global seen
    try:
        chunk = os.read(terminal, 4096)
    except OSError:
        return False
    seen += chunk
    return bool(chunk)
while b"Proxy password for alice: " not in seen and read_some():
    pass
os.write(terminal, b"s3cret-pw\n")
while read_some():
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
PY
code=$?
if [[ $code != 0 ]] || ! cmp -s "$work/out.bin" "$work/html/file.bin" ||
    ! grep -q 'Proxy password for alice: ' "$work/terminal" ||
    ! grep -q 'file.bin \[[^-]' "$work/access.log"; then
    echo "FAILED: the password typed at the terminal (exit $code): $(cat "$work/terminal")"; fail=1
fi
grep -q 's3cret-pw' "$work/terminal" && { echo "FAILED: the terminal showed the password"; fail=1; }

# KDE's settings (kioslaverc, read through kreadconfig5) where the desktop is KDE: manual,
# NoProxyFor, and "no proxy" outweighing the environment.
if command -v kreadconfig5 >/dev/null &&
    [[ -n "$(find /usr/lib -path '*libproxy*' -name config_kde.so 2>/dev/null)" ]]; then
    kde() { printf '%s\n' "[Proxy Settings]" "$@" >"$work/config/kioslaverc"; }
    kde "ProxyType=1" "httpProxy=http://127.0.0.1 $open_proxy" "NoProxyFor=localhost"
    run "KDE manual" yes "" XDG_CURRENT_DESKTOP=KDE
    kde "ProxyType=1" "httpProxy=http://127.0.0.1 $open_proxy" "NoProxyFor=127.0.0.1"
    run "KDE NoProxyFor" no "" XDG_CURRENT_DESKTOP=KDE
    kde "ProxyType=0"
    run "KDE no proxy outweighs the environment" no "" XDG_CURRENT_DESKTOP=KDE \
        http_proxy="http://127.0.0.1:$closed"
    kde "ProxyType=1" "httpProxy=http://127.0.0.1 $auth_proxy" "NoProxyFor=localhost"
    run "KDE, a proxy that asks for a sign-in" no \
        "the proxy 127.0.0.1:$auth_proxy asks for a user name and password" XDG_CURRENT_DESKTOP=KDE
    rm -f "$work/config/kioslaverc"
else
    echo "KDE's settings not checked: libproxy1-plugin-kconfig or kreadconfig5 is missing"
fi

# A PAC file: its list is tried in order (a dead proxy, then one that works); one that cannot
# be read sends the transfer direct and says so.
printf 'function FindProxyForURL(url, host) {\n  return "PROXY 127.0.0.1:%s; PROXY 127.0.0.1:%s; DIRECT";\n}\n' \
    "$closed" "$open_proxy" >"$work/html/proxy.pac"
gnome "[system/proxy]" "mode='auto'" "ignore-hosts=['localhost']" \
    "autoconfig-url='http://127.0.0.1:$web/proxy.pac'"
run "PAC list in order" yes "" "${GNOME[@]}"
gnome "[system/proxy]" "mode='auto'" "ignore-hosts=['localhost']" \
    "autoconfig-url='http://127.0.0.1:$web/missing.pac'"
run "unreadable PAC file" no "" "${GNOME[@]}"
grep -qF "the PAC file at http://127.0.0.1:$web/missing.pac could not be read" "$work/stdout" ||
    { echo "FAILED: the unreadable PAC file is not logged: $(cat "$work/stdout")"; fail=1; }
exit $fail
