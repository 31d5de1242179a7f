import { describe, expect, it } from 'vitest';
import { runInGroups } from './bulk';

describe('runInGroups', () => {
  it('runs 7 calls in groups of 3, 3 and 1, each group after the previous one settled', async () => {
    const groups: number[][] = [];
    let inFlight: number[] = [];
    const release: (() => void)[] = [];
    const call = (n: number) => new Promise<void>((resolve, reject) => {
      inFlight.push(n);
      release.push(() => (n === 4 ? reject(new Error('坏')) : resolve()));
    });
    const running = runInGroups([1, 2, 3, 4, 5, 6, 7], call);
    for (let group = 0; group < 3; group++) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      groups.push(inFlight);
      inFlight = [];
      release.splice(0).forEach((settle) => settle());
    }
    expect(groups).toEqual([[1, 2, 3], [4, 5, 6], [7]]);
    expect(await running).toEqual({ success: 6, failure: 1 });
  });

  it('counts nothing for no items', async () => {
    expect(await runInGroups([], async () => {})).toEqual({ success: 0, failure: 0 });
  });
});
