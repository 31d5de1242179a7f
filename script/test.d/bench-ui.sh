#!/usr/bin/env bash
# Short run of the interface's cold-load benchmark (figures only, no thresholds).
exec "$(dirname "${BASH_SOURCE[0]}")/../ui.sh" bench --short
