#!/usr/bin/env bash
# The interface's unit tests and its browser tests in headless Chromium.
exec "$(dirname "${BASH_SOURCE[0]}")/../ui.sh" test
