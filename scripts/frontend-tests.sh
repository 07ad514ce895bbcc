#!/usr/bin/env bash
# The page's tests: installs the locked Node packages and builds frontend/dist (each
# only when its inputs changed, frontend-build.sh), then runs the checks, the unit
# tests (Vitest) and the browser tests (Debian's Chromium against the built page in
# demo mode), every time. Screenshots land in frontend/test-artefacts/.
set -euo pipefail
bash "$(dirname "$0")/frontend-build.sh"
cd "$(dirname "$0")/../frontend"
npm run check
npm test
npm run test:browser
