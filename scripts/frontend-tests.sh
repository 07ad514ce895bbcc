#!/usr/bin/env bash
# The page's tests: installs the locked Node packages, builds frontend/dist, then runs
# the unit tests (Vitest) and the browser tests (Debian's Chromium against the built
# page in demo mode). Screenshots land in frontend/test-artefacts/.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
npm ci --no-audit --no-fund
npm run build
npm run check
npm test
npm run test:browser
