#!/usr/bin/env bash
# The native floor check against small trees of its own: a clean tree passes; an include from a
# floor above fails and is named; a test program may run commands through the router but reach
# nothing else of the host.
set -uo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/native-floors"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0

put() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "$2" >"$tree/$1"; }
expect() {  # expect STATUS TEXT-IN-OUTPUT DESCRIPTION
  local output status
  output=$(python3 "$check" "$tree" 2>&1)
  status=$?
  if [[ $status -ne $1 || "$output" != *"$2"* ]]; then
    printf 'FAIL %s: status %s, output:\n%s\n' "$3" "$status" "$output"
    failed=1
  fi
}

put common/text.hpp '#include <string>'
put store/snapshot.hpp '#include "common/command.hpp"'
put services/open.cpp '#include "common/desktop.hpp"'
put vault/inbox.cpp '#include "services/services_commands.hpp"'
put host/router.cpp '#include "vault/vault_commands.hpp"'
expect 0 "native floors" "a clean tree"

put store/snapshot.hpp '#include "common/command.hpp"
#include "host/router.hpp"'
expect 1 "store/snapshot.hpp:2: store/ includes host/router.hpp" "a subsystem that includes the router"
put store/snapshot.hpp '#include "common/command.hpp"'

put vault/tests/inbox_test.cpp '#include "host/router.hpp"'
expect 1 "vault/tests/inbox_test.cpp:1: vault/ includes host/router.hpp" "a test that drives the router from a subsystem"
rm "$tree/vault/tests/inbox_test.cpp"

put services/tests/open_test.cpp '#include "host/platform/desktop.hpp"'
expect 1 "services/tests/open_test.cpp:1: services/ includes host/platform/desktop.hpp" "a test that reaches the platform"
rm "$tree/services/tests/open_test.cpp"

put common/records.hpp '  #  include "vault/layout.hpp"'
expect 1 "common/records.hpp:1: common/ includes vault/layout.hpp" "the ground floor reaching up"
put common/records.hpp ''

put services/relay.cpp '#include "vault/layout.hpp"'
expect 1 "services/relay.cpp:1: services/ includes vault/layout.hpp" "a subsystem reaching one above"
rm "$tree/services/relay.cpp"
expect 0 "native floors" "the tree made clean again"

exit $failed
