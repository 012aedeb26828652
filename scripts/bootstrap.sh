#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and run.
# Idempotent: asks apt only for what is missing, and does nothing when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    clang clang-format libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libusb-1.0-0-dev
    libpng-dev libfreetype-dev fonts-dejavu-core
    zlib1g-dev
    libssl-dev
    qt6-base-dev qt6-qpa-plugins
    nlohmann-json3-dev
    libsqlite3-dev libpq-dev postgresql
    locales-all
    xvfb xauth xdotool openbox
    at-spi2-core python3-pyatspi
    libsystemd-dev dbus python3-dbusmock libsm-dev libice-dev systemd
    weston qt6-wayland
    lintian desktop-file-utils file groff-base bash-completion
    qemu-system-x86 busybox-static xz-utils
    libreoffice-calc tmux chromium
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
