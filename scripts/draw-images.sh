#!/usr/bin/env bash
# Redraws the scene's images into qml/images with the drawing program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEF_BUILD_TESTS=OFF >/dev/null
cmake --build build --target zef_draw_images
QT_QPA_PLATFORM=offscreen build/qml/zef_draw_images qml/images
