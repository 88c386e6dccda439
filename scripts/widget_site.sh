# Sourced by the demos of the update programs (scripts/watchtower, scripts/tidewater,
# scripts/cobble): the widget site of a fresh ZEL_ROOT on the mock update server, and the
# suite's settings pointing at it. Expects ZEL_ROOT and bin (the programs' folder) to be set.

install=$ZEL_ROOT/install
widgets=$ZEL_ROOT/data/Orvane/Zelwork/Widgets
site=$ZEL_ROOT/site
mkdir -p "$site/pkg" "$install" "$widgets" "$ZEL_ROOT/etc/zelwork" "$ZEL_ROOT/config/Orvane/Zelwork"

# The server's address is known before it starts, so the widget list can name its packages.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
root=http://127.0.0.1:$port
service=/ZELRegisterWidget/ZELRegisterWidget.aspx

# make_zip OUT NAME=TEXT...: a zip package made with Python's zipfile.
make_zip() {
    python3 - "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for entry in sys.argv[2:]:
        name, _, text = entry.partition("=")
        z.writestr(name, text)
PY
}

# installed_widgets NAME:VERSION...: the user's installed-application list.
installed_widgets() {
    local groups=""
    for widget in "$@"; do
        groups+="<Group><GUID>${widget%%:*}-guid</GUID><GROUP_NAME>${widget%%:*}</GROUP_NAME>"
        groups+="<GROUP_VERSION>${widget#*:}</GROUP_VERSION></Group>"
        mkdir -p "$widgets/${widget%%:*}"
    done
    printf '\xEF\xBB\xBF<?xml version="1.0" encoding="UTF-8"?>\r\n<Groups>%s</Groups>\r\n' "$groups" \
        > "$widgets/ZEL_Installed_App.xml"
}

# start_site SCENARIO-LINES: serves the scenario (relative to the site folder) and waits until
# the server listens.
start_site() {
    printf '%s\n' "$1" > "$site/scenario.txt"
    "$bin/mockserver" --listen "127.0.0.1:$port" --scenario "$site/scenario.txt" > "$ZEL_ROOT/server.out" &
    for _ in $(seq 100); do
        grep -q "listening on" "$ZEL_ROOT/server.out" && break
        sleep 0.1
    done
    echo "update server: $root"
}

# write_settings LOCALE [USER-LINE...]: the machine's settings (installation folder, package
# version, server roots, the installer's InstallLocation) and the user's ("Locale" and more).
write_settings() {
    local locale=$1
    shift
    cat > "$ZEL_ROOT/etc/zelwork/machine.reg" <<REG
Windows Registry Editor Version 5.00

[Software\\Orvane\\Zelwork]
"install"="$install/"
"PackageVersion"="4.0.1.10815"
"LiveUpdateServerRoot"="$root/ZEL/"
"AppWidgetServerRoot"="$root$service"

[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{4F6C1D2A-8B3E-4C57-9A10-6E2D7B5F3C81}]
"InstallLocation"="$install"
REG
    {
        printf 'Windows Registry Editor Version 5.00\n\n[Software\\Orvane\\Zelwork\\Setting]\n'
        printf '"Locale"=dword:%08x\n' "$locale"
        printf '%s\n' "$@"
    } > "$ZEL_ROOT/config/Orvane/Zelwork/user.reg"
}

# The two widgets' newer versions the demos offer: the clock as a zip package (served at a
# pace a person can watch), the weather widget as a plain file.
newer_widgets() {
    make_zip "$site/pkg/clock_1.1.zip" "clock.html=<p>Clock 1.1: alarms and snooze</p>" "img/face.svg=<svg/>"
    head -c 400000 /dev/urandom > "$site/pkg/weather_2.2.dat"
    local clock_size weather_size
    clock_size=$(stat -c %s "$site/pkg/clock_1.1.zip")
    weather_size=$(stat -c %s "$site/pkg/weather_2.2.dat")
    cat > "$site/groups.xml" <<XML
<Groups><Group><GUID>Clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION><SIZE>$clock_size</SIZE><FILE_URL>$root/pkg/clock_1.1.zip</FILE_URL><IS_ZIPPED>YES</IS_ZIPPED><EXE_FILENAME>clock_1.1.zip</EXE_FILENAME><RELEASENOTE_TITLE>Clock 1.1</RELEASENOTE_TITLE><RELEASENOTE_BODY>Alarms#Snooze</RELEASENOTE_BODY></Group><Group><GUID>Weather-guid</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION><SIZE>$weather_size</SIZE><FILE_URL>$root/pkg/weather_2.2.dat</FILE_URL><RELEASENOTE_TITLE>Weather 2.2</RELEASENOTE_TITLE><RELEASENOTE_BODY>Radar maps</RELEASENOTE_BODY></Group></Groups>
XML
}
newer_widgets_scenario="file /pkg/clock_1.1.zip @pkg/clock_1.1.zip
file /pkg/weather_2.2.dat @pkg/weather_2.2.dat delay=60
service $service @groups.xml escape=1"
