#!/bin/sh
# The start screen, level complete and the skin shop in Japanese and in Russian, at a phone's
# 390 x 844, from the same driver scripts as the English pictures: start_ja.png,
# level_complete_ja.png, shop_ja.png, start_ru.png, level_complete_ru.png, shop_ru.png.
set -e
cd "$(dirname "$0")/../.."
out=docs/screens
for lang in ja ru; do
  for shot in start:docs/start.jsonl level_complete:$out/level_complete.jsonl shop:$out/shop.jsonl; do
    xvfb-run -a build/squish-run screenshot --script "${shot#*:}" --size 390x844 --lang "$lang" \
      --out "$out/${shot%%:*}_$lang.png"
  done
done
