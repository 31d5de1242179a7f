// Bulk actions call the back end a few tasks at a time: a group's calls run
// together and the next group starts when all of them have settled.

export const BULK_GROUP_SIZE = 3;

export interface BulkOutcome {
  success: number;
  failure: number;
}

export async function runInGroups<T>(items: T[], call: (item: T) => Promise<unknown>,
  size = BULK_GROUP_SIZE): Promise<BulkOutcome> {
  const outcome: BulkOutcome = { success: 0, failure: 0 };
  for (let start = 0; start < items.length; start += size) {
    const settled = await Promise.allSettled(items.slice(start, start + size).map((item) => call(item)));
    for (const result of settled) {
      if (result.status === 'fulfilled') outcome.success++;
      else outcome.failure++;
    }
  }
  return outcome;
}
