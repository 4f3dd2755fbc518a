# Shared by the scripts in scripts/: the Debian packages the project needs
# and a function that installs the missing ones.

# dpkg-dev (dpkg-shlibdeps) and `file` give the Debian package its Depends.
SKLAD_BUILD_PACKAGES="cmake ninja-build g++ qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libgtest-dev libbenchmark-dev fonts-liberation pkgconf libxlsxwriter-dev qt6-translations-l10n dpkg-dev file"
SKLAD_RUN_PACKAGES="xvfb xauth x11-utils imagemagick"
SKLAD_TEST_PACKAGES="locales python3 python3-dbfread python3-dbf gdal-bin xdotool x11-xkb-utils poppler-utils python3-openpyxl libreoffice-calc-nogui appstream desktop-file-utils"
# The fuzz targets (tests/fuzz/run-fuzz): clang with libFuzzer and its sanitizers.
SKLAD_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The Debian package's check (scripts/package): lintian, the AppStream and
# desktop entry validators.
SKLAD_PACKAGE_PACKAGES="lintian appstream desktop-file-utils"

# ensure_packages PKG...: installs what is missing with apt-get when run as
# root; otherwise prints the one command to run and fails.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || apt-get update
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

# ensure_locales NAME...: generates the locales (ru_RU.UTF-8 en_US.UTF-8) the
# tests run under, so that LANG=ru_RU.UTF-8 is a real Russian locale and not
# a silent fallback to C. Needs the locales package; as root it enables them
# in /etc/locale.gen and runs locale-gen, otherwise it prints what to run.
ensure_locales() {
    local missing=()
    local name
    for name in "$@"; do
        # locale -a spells them in lower case without the dash: ru_RU.utf8.
        local spelled
        spelled=$(echo "$name" | sed -E 's/\.UTF-8$/.utf8/')
        locale -a 2>/dev/null | grep -qx "$spelled" || missing+=("$name")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        ensure_packages locales
        for name in "${missing[@]}"; do
            if grep -qE "^# *$name UTF-8" /etc/locale.gen; then
                sed -i -E "s/^# *($name UTF-8)/\1/" /etc/locale.gen
            elif ! grep -qE "^$name UTF-8" /etc/locale.gen; then
                echo "$name UTF-8" >> /etc/locale.gen
            fi
        done
        echo "Generating locales: ${missing[*]}"
        locale-gen
    else
        echo "Missing locales. Generate them with:" >&2
        for name in "${missing[@]}"; do
            echo "  sudo sed -i 's/^# *$name UTF-8/$name UTF-8/' /etc/locale.gen" >&2
        done
        echo "  sudo locale-gen" >&2
        return 1
    fi
}
SKLAD_TEST_LOCALES="ru_RU.UTF-8 en_US.UTF-8"
