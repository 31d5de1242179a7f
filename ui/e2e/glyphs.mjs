// Whether an element draws a code such as "3x57" with the letters it holds.
// The interface font's contextual alternates turn an x between digits into a
// multiplication sign; a user who reads a code must see the x.
import assert from 'node:assert/strict';

const CODE = '3x57';

// Puts `text` into the element (an input's value, else its text) with the
// font's contextual alternates as the page sets them, or forced on.
function drawWith(locator, text, forcedOn) {
  return locator.evaluate((element, [text, forcedOn]) => {
    if ('value' in element) element.value = text;
    else element.textContent = text;
    element.style.fontFeatureSettings = forcedOn ? "'calt' 1" : '';
    element.style.fontVariantLigatures = forcedOn ? 'normal' : '';
    element.blur();
  }, [text, forcedOn]);
}

// The element's picture with the page's settings differs from the one with the
// alternates on: the font substitutes here, and the page keeps it from doing so.
export async function assertDrawsLetters(locator, what) {
  await drawWith(locator, CODE, true);
  const substituted = await locator.screenshot({ animations: 'disabled' });
  await drawWith(locator, CODE, false);
  const drawn = await locator.screenshot({ animations: 'disabled' });
  assert.notDeepEqual(drawn, substituted, `${what}: "${CODE}" is drawn as with the font's contextual alternates`);
  const settings = await locator.evaluate((element) => {
    const style = getComputedStyle(element);
    return [style.fontVariantLigatures, style.fontFeatureSettings];
  });
  assert.deepEqual(settings, ['no-contextual', '"calt" 0'], what);
}
