#!/usr/bin/env bash
# The test tool as integration tests use it: folders from HOME and XDG_*, the envelope on stdout.
set -euo pipefail
tool=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run() { env -i HOME="$home" "$tool" "$@"; }

expect() {
  if [[ "$1" != "$2" ]]; then
    printf 'expected: %s\n     got: %s\n' "$2" "$1" >&2
    exit 1
  fi
}

loaded=$(run load_desktop_storage_snapshot '{"legacyValues":{"tolmek-a":"ä \"x\""}}')
[[ "$loaded" == '{"ok":true,"value":{"version":1,"installationId":"tolmek-'* ]] || expect "$loaded" '{"ok":true,...}'
[[ "$loaded" == *'"values":{"tolmek-a":"ä \"x\""}}}' ]] || expect "$loaded" '...values...'
[[ -f "$home/.local/share/TOLMEK/desktop-storage-v1.json" ]] || { echo "no snapshot under HOME" >&2; exit 1; }

expect "$(run open_file_path '{}')" \
  '{"ok":false,"error":"invalid args `path` for command `open_file_path`: command open_file_path missing required key path"}'
expect "$(run Open_file_path '{}')" '{"ok":false,"error":"Command Open_file_path not found"}'
expect "$(run post_desktop_provider_request '{"request":[]}')" \
  '{"ok":false,"error":"invalid args `request` for command `post_desktop_provider_request`: invalid length 0, expected struct DesktopProviderRequest with 4 elements"}'

mkdir -p "$home/data"
expect "$(env -i HOME="$home" XDG_DATA_HOME="$home/data" "$tool" save_desktop_storage_snapshot '{"values":{}}' | cut -c1-31)" \
  '{"ok":true,"value":{"version":1'
[[ -f "$home/data/TOLMEK/desktop-storage-v1.json" ]] || { echo "XDG_DATA_HOME not used" >&2; exit 1; }
echo "tolmek-invoke: ok"
