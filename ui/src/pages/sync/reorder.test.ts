import { describe, expect, it } from 'vitest';
import { applyOrder, moveId } from './reorder';

describe('moveId', () => {
  it.each([
    ['third on first', 'c', 'a', ['c', 'a', 'b']],
    ['first on third', 'a', 'c', ['b', 'c', 'a']],
    ['second on third', 'b', 'c', ['a', 'c', 'b']],
    ['on itself', 'b', 'b', null],
    ['outside the table', 'b', null, null],
    ['on an unknown row', 'b', 'x', null],
  ])('%s', (_, dragged, target, order) => {
    expect(moveId(['a', 'b', 'c'], dragged, target)).toEqual(order);
  });
});

describe('applyOrder', () => {
  it('orders the rows by the ids, dropping ids without a row', () => {
    const rows = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    expect(applyOrder(rows, ['c', 'x', 'a', 'b']).map((r) => r.id)).toEqual(['c', 'a', 'b']);
    expect(applyOrder(rows, ['b']).map((r) => r.id)).toEqual(['b', 'a', 'c']);
  });
});
