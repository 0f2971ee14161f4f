# Sourced by the clock's scripts: a fresh Wine prefix and chronyd on
# loopback in a temporary folder, both stopped by clean_up (set as EXIT trap).
# Needs: tmp (a temporary folder).

export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Guard: any horlane started here writes its clock changes to this file
# instead of setting this machine's clock (tests set their own file).
export HORLANE_CLOCK_LOG="Z:$(printf '%s' "$tmp/clock-guard.log" | tr / '\\')"
chrony_pid=""
xvfb_pid=""
wine_started=0

clean_up() {
  local rc=$?
  if [ -n "$chrony_pid" ]; then
    kill "$chrony_pid" 2>/dev/null || true
    wait "$chrony_pid" 2>/dev/null || true
  fi
  if [ "$wine_started" = 1 ]; then
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit $rc
}

# An X server of our own for the whole Wine session (windows need one).
start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    xvfb_pid=""
  done
  echo "Xvfb did not start" >&2
  return 1
}

reg_add() {
  timeout 60 wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 </dev/null
}

# Prefix with a persistent server, crash exits instead of debugger dialogs,
# a virtual desktop and Wine's fonts.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wine_started=1
  wineserver -p
  timeout 120 wine cmd /c exit >/dev/null 2>&1 </dev/null
  reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Debugger ""
  reg_add 'HKCU\Software\Wine\Explorer' Desktop Default
  reg_add 'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # The desktop is made when the server starts its session: start it anew.
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  wineserver -p
  timeout 60 wine cmd /c exit >/dev/null 2>&1 </dev/null
}

# chronyd serving on 127.0.0.1 at the first free port from 12323; never
# touches the clock (-x). Sets HORLANE_TEST_NTP to the port.
start_chrony() {
  local dir="$tmp/chrony" port
  install -d -o _chrony -g _chrony "$dir" 2>/dev/null || install -d "$dir"
  for port in $(seq 12323 12342); do
    cat >"$dir/chrony.conf" <<CONF
port $port
bindaddress 127.0.0.1
allow 127.0.0.1
local stratum 8
cmdport 0
bindcmdaddress /
pidfile $dir/chronyd.pid
CONF
    chronyd -x -d -U -f "$dir/chrony.conf" >"$dir/chronyd.log" 2>&1 &
    chrony_pid=$!
    sleep 0.3
    if kill -0 "$chrony_pid" 2>/dev/null; then
      export HORLANE_TEST_NTP=$port
      return 0
    fi
    wait "$chrony_pid" 2>/dev/null || true
    chrony_pid=""
  done
  echo "chronyd did not start:" >&2
  cat "$dir/chronyd.log" >&2
  return 1
}
