#!/usr/bin/env bash
# Generates the given locale (e.g. ja_JP.UTF-8) once: Wine started in it takes its code page.
set -euo pipefail
name="$1"
canonical="$(echo "$name" | sed 's/\.UTF-8$/.utf8/')"
locale -a 2>/dev/null | grep -qx "$canonical" && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "the locale $name is missing; as root, enable it in /etc/locale.gen and run locale-gen" >&2
        exit 1
    fi
    sudo="sudo"
fi
line="$name ${name#*.}"
if grep -q "^# *$line\$" /etc/locale.gen; then
    $sudo sed -i "s/^# *$line\$/$line/" /etc/locale.gen
elif ! grep -q "^$line\$" /etc/locale.gen; then
    echo "$line" | $sudo tee -a /etc/locale.gen >/dev/null
fi
$sudo locale-gen
