#!/usr/bin/env bash
# Short run of the interface's cold-load benchmark: the first screen shown and painted
# against a one-line page, and the entry bundle's size, each against its target.
exec "$(dirname "${BASH_SOURCE[0]}")/../ui.sh" bench --short
