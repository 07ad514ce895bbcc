#!/usr/bin/env bash
# Readies frontend/dist for the application's build to embed: installs the page's
# locked Node packages and builds the page, each only when its inputs changed since
# it last ran here. An unchanged tree so costs a second instead of half a minute, and
# its dist/ keeps its files, so the build neither embeds nor links the page again.
# The stamps live in node_modules/, which a fresh install replaces: a clean clone
# does every step.
set -euo pipefail
cd "$(dirname "$0")/../frontend"

# The install: again when the lock, the manifest or Node itself changed.
installed_for="$(node --version) $(cat package.json package-lock.json | sha256sum | cut -d' ' -f1)"
install_stamp=node_modules/.vrk-installed-for
if [ "$(cat "$install_stamp" 2>/dev/null)" != "$installed_for" ]; then
  npm ci --no-audit --no-fund
  echo "$installed_for" > "$install_stamp"
fi

# The page: again when any file it is built from changed, renamed files included:
# everything here but the installed packages, the build's output and the tests.
sources() {
  find . \( -path ./node_modules -o -path ./dist -o -path ./tests -o -path ./test-artefacts \) -prune \
    -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
}
built_from="$installed_for $(sources)"
build_stamp=node_modules/.vrk-page-built-from
if [ ! -f dist/index.html ] || [ "$(cat "$build_stamp" 2>/dev/null)" != "$built_from" ]; then
  rm -f "$build_stamp"
  npm run build
  echo "$built_from" > "$build_stamp"
fi
